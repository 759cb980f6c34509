/*
 * Paints close-up decorations: blurred light discs, needled twigs, glass balls with caps, and
 * small lamps. Each is built back to front from gradients, with additive glow() calls for its
 * light. A twig is recursive, stem() calling itself for side shoots until the depth or the length
 * runs out. Random details come from the caller's Rng, so the order of draws decides the result.
 */
#include "Ornaments.h"

#include "Fir.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace art {

void bokeh(QPainter& p, QPointF c, double r, const QColor& colour) {
    QRadialGradient g(c, r);
    QColor body = colour, rim = colour, clear = colour;
    // The disc is dimmer inside, at 55% of the colour's alpha, and brightens to a ring at 93% of
    // the radius before fading out at the edge.
    body.setAlphaF(colour.alphaF() * 0.55f);
    rim.setAlphaF(colour.alphaF());
    clear.setAlphaF(0);
    g.setColorAt(0, body);
    g.setColorAt(0.8, body);
    g.setColorAt(0.93, rim);
    g.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
}

namespace {

void stem(QPainter& p, Rng& r, QPointF start, double angle, double length, double needle,
          double bend, const Twig& look, int shoots) {
    // One needle pair per step, spaced about an eighth of a needle apart: length 600 with needles
    // of 50 gives about 100 steps of 6 units. The needle length must be above zero.
    const int steps = std::max(4, static_cast<int>(length / (needle * 0.12)));
    QPointF pt = start;
    double a = angle;
    // The bend is the total turn in radians, spread evenly over the steps; a small random wobble
    // is added to each.
    const double da = bend / steps;
    const double seg = length / steps;
    QPainterPath spine;
    spine.moveTo(pt);
    std::vector<std::pair<QPointF, double>> along;
    for (int i = 0; i < steps; ++i) {
        a += da + r.uniform(-0.01, 0.01);
        pt += QPointF(std::cos(a), std::sin(a)) * seg;
        spine.lineTo(pt);
        // Every point is kept with its direction, because both the needles and the side shoots are
        // set at an angle to the stem there.
        along.emplace_back(pt, a);
    }
    // Needles first behind, then the stem, then needles in front.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            p.setPen(QPen(QColor(70, 45, 28), std::max(1.0, needle * 0.09), Qt::SolidLine,
                          Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawPath(spine);
        }
        for (size_t i = 0; i < along.size(); ++i) {
            const auto [q, dir] = along[i];
            const double u = double(i) / along.size();
            // Needles shorten towards the tip, to just over half their full length.
            const double len = needle * (1 - 0.45 * u * u) * r.uniform(0.8, 1.1);
            for (double side : {-1.0, 1.0}) {
                // Pass 0 draws the needles of side −1 and pass 1 those of side 1, so the stem
                // covers the roots of the first and lies under the second.
                if ((pass == 0) != (side < 0)) continue;
                const double na = dir + side * r.uniform(0.75, 1.15) + r.uniform(-0.1, 0.1);
                const QPointF tip = q + QPointF(std::cos(na), std::sin(na)) * len;
                const double shade = r.uniform();
                QLinearGradient g(q, tip);
                g.setColorAt(0, look.dark);
                g.setColorAt(1, blend(look.dark, look.light, 0.4 + 0.6 * shade));
                p.setPen(QPen(QBrush(g), needle * 0.085, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(q, tip);
                if (r.chance(0.12)) {
                    QColor glint = look.warmGlint;
                    glint.setAlphaF(static_cast<float>(r.uniform(0.3, 0.8)));
                    p.setPen(QPen(glint, needle * 0.03, Qt::SolidLine, Qt::RoundCap));
                    p.drawLine(q + (tip - q) * 0.35, tip);
                }
            }
        }
    }
    if (shoots <= 0) return;
    // Side shoots from the older part of the stem, alternating sides.
    const int count = static_cast<int>(length / (needle * 2.4));
    for (int k = 0; k < count; ++k) {
        // Shoots start between 12% and 82% of the way along, leaving the tip clear.
        const double u = 0.12 + 0.7 * (k + r.uniform(0, 0.6)) / count;
        const auto [q, dir] =
            along[std::min(along.size() - 1, static_cast<size_t>(u * along.size()))];
        const double side = k % 2 ? 1 : -1;
        // Shoots nearer the tip have less stem left and come out shorter. Each level passes on one
        // less depth, slightly smaller needles and a bend that alternates with the side.
        stem(p, r, q, dir + side * r.uniform(0.5, 0.8), length * (1 - u) * r.uniform(0.35, 0.55),
             needle * 0.85, bend * 0.6 * side, look, shoots - 1);
    }
}

} // namespace

void twig(QPainter& p, Rng& r, const Twig& t) {
    // stem() changes pen and brush freely at each level, so the caller's state is saved once here.
    p.save();
    stem(p, r, t.start, t.angle, t.length, t.needle, t.bend, t, t.shoots);
    p.restore();
}

void bauble(QPainter& p, Rng& r, QPointF c, double R, const QColor& glass, const QColor& capColour,
            bool metallic) {
    p.save();
    p.setPen(Qt::NoPen);
    // Body: lit from the upper left, deep towards the lower right edge.
    QRadialGradient body(c, R, c + QPointF(-R * 0.35, -R * 0.4));
    if (metallic) {
        // Polished metal mirrors the room: a bright crown, a dark band, light again below.
        body.setColorAt(0, glass.lighter(200));
        body.setColorAt(0.3, glass.lighter(125));
        body.setColorAt(0.55, glass.darker(170));
        body.setColorAt(0.78, glass);
        body.setColorAt(0.92, glass.darker(180));
        body.setColorAt(1, glass.darker(350));
    } else {
        body.setColorAt(0, glass.lighter(150));
        body.setColorAt(0.45, glass);
        body.setColorAt(0.85, glass.darker(260));
        body.setColorAt(1, glass.darker(400));
    }
    p.setBrush(body);
    p.drawEllipse(c, R, R);
    QPainterPath sphere;
    sphere.addEllipse(c, R, R);
    // The clip keeps the glows below, some of which reach past the edge, inside the ball.
    p.setClipPath(sphere);
    // A warm rim of light reflected from the room, lower right.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    glow(p, c + QPointF(R * 0.62, R * 0.55), R * 0.55, R * 0.3, QColor(255, 170, 90, 70));
    glow(p, c + QPointF(-R * 0.7, R * 0.45), R * 0.3, R * 0.2, QColor(255, 200, 120, 40));
    // Tiny reflections of the lights around, squeezed by the curvature towards the edge.
    for (int i = 0; i < 26; ++i) {
        // The square root spreads the points evenly over the area instead of crowding them
        // inwards. They fall between about 0.55 R and 0.97 R, and the factor (1.2 − rad / R)
        // shrinks the outer ones.
        const double ang = r.uniform(0, 6.283), rad = std::sqrt(r.uniform(0.3, 0.95)) * R;
        const QPointF q = c + QPointF(std::cos(ang), std::sin(ang)) * rad;
        const double s = R * r.uniform(0.008, 0.025) * (1.2 - rad / R);
        glow(p, q, s * 2, QColor(255, 215, 150, static_cast<int>(r.uniform(60, 200))));
    }
    // Back to normal blending, or the highlight and the cap would be added to the colours beneath
    // them.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The window highlight: a soft bright patch and its sharp core.
    p.save();
    p.translate(c + QPointF(-R * 0.38, -R * 0.42));
    p.rotate(-35);
    QRadialGradient hl(QPointF(0, 0), R * 0.32);
    hl.setColorAt(0, QColor(255, 255, 255, 200));
    hl.setColorAt(0.5, QColor(255, 250, 240, 90));
    hl.setColorAt(1, QColor(255, 250, 240, 0));
    p.setBrush(hl);
    p.drawEllipse(QPointF(0, 0), R * 0.32, R * 0.2);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(QRectF(-R * 0.09, -R * 0.05, R * 0.18, R * 0.1), R * 0.04, R * 0.04);
    p.restore();
    // The cap sits mostly above the ball and would be cut off by the clip.
    p.setClipping(false);

    // The cap: a short gold cylinder with ribs, and its wire loop.
    const double cw = R * 0.34, ch = R * 0.2;
    // The cap's bottom dips 0.06 R below the top of the ball, so no gap shows. With R = 100 it is
    // 34 wide and 20 high, from 114 to 94 units above the centre.
    const QRectF cap(c.x() - cw / 2, c.y() - R - ch * 0.7, cw, ch);
    QLinearGradient cg(cap.left(), 0, cap.right(), 0);
    cg.setColorAt(0, capColour.darker(180));
    cg.setColorAt(0.3, capColour.lighter(160));
    cg.setColorAt(0.55, capColour);
    cg.setColorAt(1, capColour.darker(250));
    p.setBrush(cg);
    p.drawRoundedRect(cap, cw * 0.08, cw * 0.08);
    p.setPen(QPen(capColour.darker(200), std::max(1.0, R * 0.006)));
    for (int k = 1; k < 6; ++k)
        p.drawLine(QPointF(cap.left() + cw * k / 6, cap.top()),
                   QPointF(cap.left() + cw * k / 6, cap.bottom()));
    p.setPen(QPen(capColour.lighter(130), R * 0.018));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(c.x(), cap.top() - R * 0.05), R * 0.06, R * 0.07);
    p.restore();
}

void bulb(QPainter& p, QPointF at, double size, double angle, const QColor& colour) {
    p.save();
    p.translate(at);
    // The angle comes in radians, while QPainter turns in degrees. From here the local x axis
    // points from the socket to the tip of the glass.
    p.rotate(angle * 180 / 3.14159265);
    p.setPen(Qt::NoPen);
    // Socket.
    p.setBrush(QColor(25, 40, 25));
    p.drawRoundedRect(QRectF(-size * 0.25, -size * 0.3, size * 0.5, size * 0.6), size * 0.1,
                      size * 0.1);
    // Glass, bright at the filament.
    QRadialGradient g(QPointF(size * 0.9, 0), size * 0.8);
    g.setColorAt(0, QColor(255, 250, 230));
    g.setColorAt(0.35, colour.lighter(130));
    g.setColorAt(1, colour.darker(130));
    p.setBrush(g);
    // The glass starts at 0.23 of the size, just inside the socket's end at 0.25, so the two join.
    p.drawEllipse(QPointF(size * 0.85, 0), size * 0.62, size * 0.42);
    p.restore();
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    // The rotation has been undone, so the centre of the glass is worked out again from the angle
    // with the same 0.85 offset. Change both together, or the halo drifts off the bulb.
    const QPointF centre = at + QPointF(std::cos(angle), std::sin(angle)) * size * 0.85;
    QColor halo = colour;
    halo.setAlpha(150);
    // A tight bright halo and a wide faint one add up to a glow with a strong core. Their alphas
    // replace any alpha in the given colour.
    glow(p, centre, size * 2.2, halo);
    halo.setAlpha(55);
    glow(p, centre, size * 6, halo);
    p.restore();
}

} // namespace art
