/*
 * Paints snowy houses, an onion-domed church, lit windows and chimney smoke, working back to front
 * so that later parts cover earlier ones. house() builds on the shape helpers and litWindow();
 * church() paints a house() first and then sets a drum and dome on its ridge. Solid parts go to
 * one painter, while window halos go to a second one, where they add up. Shapes vary through a
 * shared Rng, so the order and number of draws from it affect what is painted afterwards.
 */
#include "Buildings.h"

#include "Canvas.h"
#include "Fir.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

namespace art {

namespace {

// Needs at least one point, since the first is read without a check.
QPainterPath poly(std::initializer_list<QPointF> pts) {
    QPainterPath path;
    auto it = pts.begin();
    path.moveTo(*it++);
    for (; it != pts.end(); ++it)
        path.lineTo(*it);
    path.closeSubpath();
    return path;
}

// A lumpy band of snow along the line a → b, `depth` thick, lying on top of it.
QPainterPath snowAlong(Rng& r, QPointF a, QPointF b, double depth, double overhang) {
    // The outline runs along the top from a to b, then back along the underside. The two points
    // must differ, because their distance is a divisor. Each call takes 34 random numbers, 17 for
    // each side.
    QPainterPath path;
    const int steps = 16;
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    const QPointF n(d.y() / len, -d.x() / len); // points up for a left-to-right line
    const QPointF ext = d / len * overhang;
    const QPointF a2 = a - ext, b2 = b + ext;
    path.moveTo(a2 - n * depth * 0.25);
    for (int k = 0; k <= steps; ++k) {
        const double u = double(k) / steps;
        // Height of the band from 0 at the ends to 1 in the middle. The small power makes it rise
        // steeply: one step in, at u = 0.0625, it is already about 0.37. Keeping 3.14159 just
        // under pi holds the sine at or above zero; a negative one would make pow() return NaN.
        const double env = std::pow(std::sin(3.14159 * std::clamp(u * 1.1 - 0.05, 0.0, 1.0)), 0.35);
        const QPointF pt = a2 + (b2 - a2) * u + n * depth * env * r.uniform(0.85, 1.1);
        path.lineTo(pt);
    }
    path.lineTo(b2 - n * depth * 0.3);
    // The underside droops a little between the ends.
    for (int k = steps; k >= 0; --k) {
        const double u = double(k) / steps;
        // With the factor below, the underside lies 0.3 of the depth under the line at the ends
        // and 0.45 to 0.6 in the middle.
        const double sag = std::sin(3.14159 * u) * depth * 0.25;
        path.lineTo(a2 + (b2 - a2) * u - n * (depth * 0.3 + sag * r.uniform(0.6, 1.2)));
    }
    path.closeSubpath();
    return path;
}

void fillSnow(QPainter& p, const QPainterPath& s, const QColor& lit, const QColor& shade,
              bool topLit = true) {
    const QRectF b = s.boundingRect();
    // The gradient spans the shape's bounding box, so on a sloping band the higher end comes out
    // lighter than the lower one.
    QLinearGradient g(0, b.top(), 0, b.bottom());
    g.setColorAt(0, topLit ? lit : blend(lit, shade, 0.4));
    g.setColorAt(1, shade);
    p.fillPath(s, g);
}

} // namespace

void litWindow(QPainter& p, QPainter& light, const QRectF& rc, const QColor& warm, bool on,
               const QColor& snow) {
    // The frame keeps a minimum of 2 pixels: a window 20 wide would get 1.8 and is given 2, one
    // 100 wide gets 9.
    const double f = std::max(2.0, rc.width() * 0.09);
    p.fillRect(rc.adjusted(-f, -f, f, f), QColor(30, 22, 18));
    if (on) {
        QLinearGradient g(rc.topLeft(), rc.bottomRight());
        g.setColorAt(0, blend(warm, QColor(255, 240, 200), 0.5));
        g.setColorAt(0.6, warm);
        g.setColorAt(1, blend(warm, QColor(180, 70, 20), 0.5));
        p.fillRect(rc, g);
        light.save();
        // Plus adds colours, so the tight halo and the wide one reinforce each other and those of
        // nearby windows. The save and restore keep this mode from leaking to the caller.
        light.setCompositionMode(QPainter::CompositionMode_Plus);
        QColor halo = warm;
        halo.setAlphaF(0.45f);
        glow(light, rc.center(), rc.width() * 2.2, halo);
        halo.setAlphaF(0.16f);
        glow(light, rc.center(), rc.width() * 5.5, halo);
        light.restore();
    } else {
        p.fillRect(rc, QColor(22, 28, 44));
    }
    // Mullions.
    const double m = std::max(1.2, rc.width() * 0.07);
    p.fillRect(QRectF(rc.center().x() - m / 2, rc.top(), m, rc.height()), QColor(40, 28, 20));
    p.fillRect(QRectF(rc.left(), rc.top() + rc.height() * 0.38 - m / 2, rc.width(), m),
               QColor(40, 28, 20));
    // Snow on the sill.
    QPainterPath sill;
    sill.addRoundedRect(
        QRectF(rc.left() - f * 1.6, rc.bottom() + f * 0.3, rc.width() + f * 3.2, f * 1.8), f, f);
    p.fillPath(sill, snow);
}

void smoke(QPainter& p, Rng& r, QPointF from, double size, const QColor& colour) {
    p.save();
    const double wobble = r.uniform(0, 6.28);
    const int steps = 18;
    for (int i = 0; i < steps; ++i) {
        // t stops at 17/18, so even the last puff keeps some opacity. Halfway up, a puff is 2.25
        // sizes above the start and has about 0.21 of the colour's alpha. The sway is multiplied
        // by t, so the plume starts exactly at the given point.
        const double t = double(i) / steps;
        // Rises, then leans over with the wind, widening and thinning as it goes.
        const QPointF pt = from + QPointF(size * (3.5 * t * t + 0.5 * std::sin(wobble + t * 7) * t),
                                          -size * 4.5 * t);
        QColor c = colour;
        c.setAlphaF(static_cast<float>(colour.alphaF() * std::pow(1 - t, 1.5) * 0.6));
        glow(p, pt, size * (0.35 + 1.1 * t), c);
    }
    p.restore();
}

std::optional<QPointF> house(QPainter& p, QPainter& light, Rng& r, const House& h) {
    const double dir = h.toRight ? 1 : -1;
    const double x0 = h.x, x1 = h.x + h.width, g = h.ground;
    // y grows downwards: with ground 500, wall 80 and roof 60, the eave is at 420 and the ridge at
    // 360.
    const double eave = g - h.wall, ridgeY = eave - h.roof;
    const QPointF ridge((x0 + x1) / 2, ridgeY);
    // Added to any near point, this gives its far counterpart; the side wall, side windows, roof
    // and chimney all share it so that they stay in one perspective.
    const QPointF recede(dir * h.side, -h.side * 0.12);
    const QPointF nearEave = h.toRight ? QPointF(x1, eave) : QPointF(x0, eave);
    const QPointF nearFoot = h.toRight ? QPointF(x1, g) : QPointF(x0, g);

    p.save();
    p.setPen(Qt::NoPen);
    // The long side wall, in shade.
    p.fillPath(poly({nearFoot, nearFoot + recede, nearEave + recede, nearEave}), h.sideWall);
    // The gable end, facing the moon.
    QLinearGradient gg(0, ridgeY, 0, g);
    gg.setColorAt(0, h.gableWall.lighter(112));
    gg.setColorAt(1, h.gableWall.darker(118));
    p.fillPath(poly({{x0, g}, {x1, g}, {x1, eave}, ridge, {x0, eave}}), gg);

    // Windows: on the gable end, then along the side (squeezed by the recession).
    const double ww = h.width * 0.17, wh = h.wall * 0.34;
    for (int i = 0; i < h.gableWindows; ++i) {
        // Even spacing: two windows stand at one third and two thirds of the width.
        const double cx = x0 + h.width * (i + 1) / (h.gableWindows + 1);
        litWindow(p, light, QRectF(cx - ww / 2, g - h.wall * 0.72, ww, wh), h.window,
                  r.chance(h.litWindows), h.snow);
    }
    for (int i = 0; i < h.sideWindows; ++i) {
        // Fractions along the wall, symmetric about its middle: one window gets 0.5, three get
        // about 0.22, 0.5 and 0.78.
        const double u = (i + 0.8) / (h.sideWindows + 0.6);
        const QPointF base = nearFoot + recede * u;
        const double sw = ww * 0.8;
        const QRectF rc(base.x() - sw / 2, base.y() - h.wall * 0.72, sw, wh * 0.95);
        litWindow(p, light, rc, h.window, r.chance(h.litWindows), h.snowShade);
    }

    // The roof plane, buried in snow, and its heavy overhang along the eave.
    const QPointF farRidge = ridge + recede, farEave = nearEave + recede;
    const double thick = h.roof * 0.16;
    QPainterPath roof =
        poly({ridge + QPointF(0, -thick), farRidge + QPointF(0, -thick), farEave, nearEave});
    fillSnow(p, roof, h.snow, blend(h.snow, h.snowShade, 0.45));
    fillSnow(p,
             snowAlong(r, nearEave + QPointF(0, 2), farEave + QPointF(0, 2), thick * 1.1,
                       h.width * 0.05),
             blend(h.snow, h.snowShade, 0.2), h.snowShade);

    std::optional<QPointF> chimneyTop;
    if (h.chimney) {
        // The chimney stands on the ridge, 45 to 75 percent of the way back. Its random draw
        // happens only when there is a chimney, so switching it on or off also changes the snow on
        // the gable edges.
        const QPointF at =
            ridge + recede * r.uniform(0.45, 0.75) + QPointF(dir * h.width * 0.08, 0);
        const double cw = h.width * 0.09, ch = h.roof * 0.45;
        p.fillRect(QRectF(at.x() - cw / 2, at.y() - ch, cw, ch + thick),
                   blend(h.sideWall, QColor(60, 40, 35), 0.35));
        QPainterPath cap;
        cap.addRoundedRect(QRectF(at.x() - cw * 0.75, at.y() - ch - cw * 0.35, cw * 1.5, cw * 0.5),
                           cw * 0.25, cw * 0.25);
        p.fillPath(cap, h.snow);
        // The middle of the snow cap's top edge, a point that smoke() can start from.
        chimneyTop = QPointF(at.x(), at.y() - ch - cw * 0.35);
    }

    // Snow on the gable's two edges, lying over the barge boards.
    const double edge = h.roof * 0.13;
    fillSnow(p, snowAlong(r, QPointF(x0, eave), ridge, edge, h.width * 0.06), h.snow, h.snowShade);
    fillSnow(p, snowAlong(r, ridge, QPointF(x1, eave), edge, h.width * 0.06), h.snow, h.snowShade);
    p.restore();
    return chimneyTop;
}

void church(QPainter& p, QPainter& light, Rng& r, const House& nave, const QColor& dome) {
    // A copy without a chimney, so the ridge stays free for the drum and the caller's nave is left
    // alone.
    House h = nave;
    h.chimney = false;
    house(p, light, r, h);
    const double dir = h.toRight ? 1 : -1;
    const double ridgeY = h.ground - h.wall - h.roof;
    // A point 45 percent back along the ridge. The 0.054 is 0.45 times the 0.12 slope in house(),
    // so the two must change together.
    const QPointF top =
        QPointF(h.x + h.width / 2, ridgeY) + QPointF(dir * h.side * 0.45, -h.side * 0.054);
    const double dw = h.width * 0.34, drum = h.roof * 0.8;
    p.save();
    p.setPen(Qt::NoPen);
    // Drum with a lit slit window.
    QLinearGradient dg(top.x() - dw / 2, 0, top.x() + dw / 2, 0);
    dg.setColorAt(0, h.gableWall);
    dg.setColorAt(1, h.sideWall);
    // The extra 4 pixels carry the drum below the ridge line, so no gap opens at its foot.
    p.fillRect(QRectF(top.x() - dw / 2, top.y() - drum, dw, drum + 4), dg);
    litWindow(p, light, QRectF(top.x() - dw * 0.1, top.y() - drum * 0.8, dw * 0.2, drum * 0.5),
              h.window, true, h.snow);
    // Onion dome.
    const double bw = dw * 0.75, base = top.y() - drum;
    QPainterPath onion;
    // The foot is 1.1 drum widths across, so it juts out past the drum on both sides.
    onion.moveTo(top.x() - dw * 0.55, base);
    onion.cubicTo(top.x() - bw * 1.25, base - bw * 0.7, top.x() - bw * 0.2, base - bw * 1.1,
                  top.x(), base - bw * 1.7);
    onion.cubicTo(top.x() + bw * 0.2, base - bw * 1.1, top.x() + bw * 1.25, base - bw * 0.7,
                  top.x() + dw * 0.55, base);
    onion.closeSubpath();
    QLinearGradient og(top.x() - bw, 0, top.x() + bw, 0);
    og.setColorAt(0, dome.lighter(150));
    og.setColorAt(0.4, dome);
    og.setColorAt(1, dome.darker(220));
    p.fillPath(onion, og);
    // Snow on the dome's upper side.
    p.fillPath(onion.subtracted(onion.translated(0, bw * 0.22)), h.snow);
    // Cross.
    const double cx = top.x(), cy = base - bw * 1.7;
    const QColor gold = dome.lighter(170);
    p.fillRect(QRectF(cx - 2.5, cy - bw * 0.9, 5, bw * 0.9), gold);
    p.fillRect(QRectF(cx - bw * 0.25, cy - bw * 0.65, bw * 0.5, 4.5), gold);
    p.fillRect(QRectF(cx - bw * 0.15, cy - bw * 0.3, bw * 0.3, 3.5), gold);
    p.restore();
}

} // namespace art
