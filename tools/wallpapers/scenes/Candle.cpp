// A candle on the sill of a frosted window; outside, snow falls on a dark blue evening.
#include "Fir.h"
#include "Land.h"
#include "Noise.h"
#include "Ornaments.h"
#include "Scenes.h"
#include "Sky.h"
#include "Snowfall.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <vector>

namespace art {

using snihoviia::rgba;

namespace {

// The panes, the bars, the view and the sill are all placed from these. The bottom of the glass,
// 110 + 1640 = 1750, equals sillTop, so changing one means changing the other. The candle takes
// only its x from the flame point; its heights come from its own top value, and the y here places
// just the reflection in the glass.
const QRectF opening(430, 110, 2980, 1640); // the window's glass, units
const double sillTop = 1750;
const QPointF flame(1920, 1190); // the flame's centre

// Paints the evening on its own layer so that it can be thrown out of focus as a whole. It is
// painted 60 units past the glass so the blur has colour to draw on at the edges; the frame and
// sill, painted later, cover the spill.
void outside(Canvas& c, Rng& r) {
    QImage view = c.layer();
    {
        Paint p(view, c);
        p.setClipRect(opening.adjusted(-60, -60, 60, 60));
        QLinearGradient sky(0, opening.top(), 0, opening.bottom());
        sky.setColorAt(0, rgba(0.03, 0.06, 0.16));
        sky.setColorAt(0.6, rgba(0.10, 0.16, 0.32));
        sky.setColorAt(1, rgba(0.20, 0.25, 0.42));
        p.fillRect(opening.adjusted(-60, -60, 60, 60), sky);
        const Ridge ground{1380, 60, 700, 4, 301};
        snowGround(p, ground, rgba(0.42, 0.48, 0.66), rgba(0.30, 0.35, 0.52), 0, {});
        FirLook look{rgba(0.03, 0.06, 0.10),
                     rgba(0.07, 0.11, 0.17),
                     rgba(0.55, 0.62, 0.78),
                     rgba(0.28, 0.34, 0.50),
                     0.9,
                     0.3,
                     0.5};
        // The foot goes 20 units below the ridge line, y running downwards, so the trunk stands in
        // the snow and not on its edge.
        for (double x = 400; x < 3500; x += r.uniform(90, 260))
            fir(p, r, QPointF(x, ground.y(x) + 20), r.uniform(200, 520), look);
        // Added light brightens the dusk behind it. The mode is still set when the snow is drawn.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        // Windows of a neighbour's house far off.
        for (double x : {2900.0, 2990.0, 3150.0})
            glow(p, QPointF(x, 1290), 40, QColor(255, 180, 90, 200));
        snowfall(p, r, 700, opening, 3, 9, 0.3, 0.8);
    }
    blur(view, 6 * c.unit);
    over(c.image, view);
}

// Ice feathers: a gently curving stem with side branches at about sixty degrees, and
// theirs in turn; the finer the branch, the fainter.
void feather(QPainter& p, Rng& r, QPointF at, double angle, double length, double width,
             int depth) {
    // Segments of about 10 units: a length of 300 gives 30. The floor of two keeps the divisions
    // below from meeting zero on the tiniest branches.
    const int steps = std::max(2, static_cast<int>(length / 10));
    // Divided by the step count, so the whole stem turns by at most half a radian however many
    // segments it has.
    const double curl = r.uniform(-0.5, 0.5) / steps;
    // Each point is kept with the heading of the stem there, so that side branches can leave at an
    // angle to the local curve.
    std::vector<std::pair<QPointF, double>> pts{{at, angle}};
    QPainterPath stem;
    stem.moveTo(at);
    QPointF q = at;
    double a = angle;
    for (int i = 0; i < steps; ++i) {
        a += curl;
        q += QPointF(std::cos(a), std::sin(a)) * (length / steps);
        stem.lineTo(q);
        pts.emplace_back(q, a);
    }
    // Opacity falls with depth: 102 at depth 3, then 80, 58 and 36.
    p.setPen(QPen(QColor(232, 240, 255, 36 + 22 * depth), width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stem);
    // The finest branches carry no others; this ends the recursion.
    if (depth == 0) return;
    // Thick stems branch more sparsely: width 2 gives about 11 units, width 1 gives 7.5. The
    // constant keeps hairlines from crowding, and the random factors stay above zero, so the loop
    // always advances.
    const double spacing = width * 3.5 + 4;
    for (double s = spacing * r.uniform(0.5, 1); s < length * 0.9;
         s += spacing * r.uniform(0.7, 1.3)) {
        // Turns distance along the stem into an index: 95 units along a length of 300 in 30 steps
        // is 9.5, so point 9.
        const auto [b, dir] =
            pts[std::min(pts.size() - 1, static_cast<size_t>(s / length * steps))];
        for (double side : {-1.0, 1.0}) {
            // Each side is rolled separately, so a quarter of the branches drop out and the
            // feather is not a mirror image.
            if (r.chance(0.25)) continue;
            // The cap holds back branches near the root, the remaining length tapers those near
            // the tip. On a stem of 300, a branch at 30 could reach 162 but is cut to 135; one at
            // 240 gets 18 to 36.
            const double len = std::min(length * 0.45, (length - s) * r.uniform(0.3, 0.6));
            feather(p, r, b, dir + side * r.uniform(0.9, 1.15), len, width * 0.65, depth - 1);
        }
    }
}

// A milky rime along the edges of every pane, thickest in the corners, broken up by noise.
void rime(Canvas& c, const std::vector<QRectF>& panes) {
    // Builds the rime at full strength, cuts it with a noise mask, then softens it and screens it
    // over the view, which can only lighten what is behind.
    QImage layer = c.layer();
    {
        Paint p(layer, c);
        for (const QRectF& pane : panes) {
            p.save();
            p.setClipRect(pane);
            const double d = std::min(pane.width(), pane.height());
            for (const QPointF& corner :
                 {pane.topLeft(), pane.topRight(), pane.bottomLeft(), pane.bottomRight()})
                glow(p, corner, d * 0.65, QColor(220, 230, 250, 110));
            // Above its start the gradient stays transparent, so filling the whole pane tints only
            // the lowest 30 percent of its shorter side.
            QLinearGradient bottom(0, pane.bottom() - d * 0.3, 0, pane.bottom());
            bottom.setColorAt(0, QColor(220, 230, 250, 0));
            bottom.setColorAt(1, QColor(220, 230, 250, 120));
            p.fillRect(pane, bottom);
            p.restore();
        }
    }
    // Noise decides where the rime is thick and where the glass shows through.
    const int w = std::max(1, c.width / 4), h = std::max(1, c.height / 4);
    QImage mask(w, h, QImage::Format_ARGB32_Premultiplied);
    const Noise n(1905);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Mask pixels are turned back into plane units before sampling, so the patches keep
            // their place and size at any resolution. Noise below -0.35 clears the rime, above
            // 0.45 leaves it whole.
            const double v =
                smoothstep(-0.35, 0.45, n.fbm(x * 4.0 / c.unit / 260, y * 4.0 / c.unit / 260, 5));
            const int a = static_cast<int>(255 * v);
            // The format is premultiplied, so the colour channels must not exceed alpha; white at
            // alpha a is a in all four.
            row[x] = qRgba(a, a, a, a);
        }
    }
    {
        // A plain painter, working in image pixels, hence the target of the canvas's own width and
        // height.
        QPainter p(&layer);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Keeps what is already on the layer, scaled by the mask's alpha; the mask's colour does
        // not show.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QRectF(0, 0, c.width, c.height), mask);
    }
    blur(layer, 4 * c.unit);
    over(c.image, layer, QPainter::CompositionMode_Screen);
}

void frost(QPainter& p, Rng& r, const QRectF& pane) {
    p.save();
    p.setClipRect(pane);
    const double d = std::min(pane.width(), pane.height());
    // Feathers growing in from the frame, longest from the corners and the bottom.
    auto seedAlong = [&](QPointF a, QPointF b, double inward, double reach) {
        const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
        for (double s = 0; s < len; s += r.uniform(14, 34)) {
            const double u = s / len;
            // 0 in the middle of the edge and 1 at its ends, rising steeply: a quarter of the way
            // along it is 0.125. The reach is then about 0.26 of the full one, against 0.15 in the
            // middle.
            const double corner = std::pow(std::abs(u - 0.5) * 2, 3);
            const double l = reach * (0.15 + 0.85 * corner) * r.uniform(0.3, 1.0);
            feather(p, r, a + (b - a) * u, inward + r.uniform(-0.7, 0.7), l, r.uniform(1.0, 2.0),
                    3);
        }
    };
    // Angles are in radians with y downwards, so a negative quarter turn grows up from the bottom
    // edge. The other three point down, right and left, into the pane.
    seedAlong(pane.bottomLeft(), pane.bottomRight(), -1.5708, d * 0.42);
    seedAlong(pane.topLeft(), pane.topRight(), 1.5708, d * 0.22);
    seedAlong(pane.topLeft(), pane.bottomLeft(), 0, d * 0.22);
    seedAlong(pane.topRight(), pane.bottomRight(), 3.14159, d * 0.22);
    p.restore();
}

void frame(QPainter& p, const std::vector<QRectF>& panes) {
    QPainterPath wood;
    // Only 40 units below the glass, since the sill takes over there. The same panes that held the
    // frost are cut out, so the wood hides whatever the blurs spread past their edges.
    wood.addRect(opening.adjusted(-90, -90, 90, 40));
    for (const QRectF& pane : panes) {
        QPainterPath glass;
        glass.addRect(pane);
        wood = wood.subtracted(glass);
    }
    QLinearGradient g(0, opening.top(), 0, sillTop);
    g.setColorAt(0, rgba(0.10, 0.06, 0.04));
    g.setColorAt(1, rgba(0.26, 0.15, 0.08));
    p.fillPath(wood, g);
    // Inner edges of the bars catch the light from below.
    p.save();
    for (const QRectF& pane : panes) {
        // The strip lies on the wood just under each pane and fades into it. Under the lower row
        // it is covered by the sill, which is painted afterwards.
        QLinearGradient e(0, pane.bottom(), 0, pane.bottom() + 22);
        e.setColorAt(0, rgba(0.55, 0.33, 0.17));
        e.setColorAt(1, rgba(0.26, 0.15, 0.08, 0));
        p.fillRect(QRectF(pane.left(), pane.bottom(), pane.width(), 22), e);
    }
    p.restore();
}

void sill(QPainter& p) {
    // Starts 10 units above the bottom of the glass to hide the seam.
    QLinearGradient top(0, sillTop - 10, 0, sillTop + 60);
    top.setColorAt(0, rgba(0.46, 0.28, 0.15));
    top.setColorAt(1, rgba(0.30, 0.18, 0.10));
    p.fillRect(QRectF(200, sillTop - 10, 3440, 70), top);
    QLinearGradient front(0, sillTop + 60, 0, sillTop + 170);
    front.setColorAt(0, rgba(0.20, 0.11, 0.06));
    front.setColorAt(1, rgba(0.08, 0.04, 0.03));
    p.fillRect(QRectF(180, sillTop + 60, 3480, 110), front);
}

// The solid candle goes to p and its glow to a separate light layer, which the caller adds over
// the finished scene so that it also falls on the frame and the frost.
void candle(QPainter& p, QPainter& light) {
    const double cx = flame.x(), top = 1390, w = 270, base = sillTop + 30;
    // Wax: warm where the light passes through near the top, darker below.
    QLinearGradient body(cx - w / 2, 0, cx + w / 2, 0);
    body.setColorAt(0, rgba(0.30, 0.19, 0.12));
    body.setColorAt(0.35, rgba(0.74, 0.56, 0.40));
    body.setColorAt(0.6, rgba(0.66, 0.49, 0.34));
    body.setColorAt(1, rgba(0.26, 0.16, 0.10));
    // One outline is filled three times: across for roundness, then a glow from the top, then
    // shade towards the foot.
    QPainterPath wax;
    wax.moveTo(cx - w / 2, top);
    wax.lineTo(cx - w / 2, base);
    wax.quadTo(cx, base + 24, cx + w / 2, base);
    wax.lineTo(cx + w / 2, top);
    wax.quadTo(cx, top + 30, cx - w / 2, top);
    p.fillPath(wax, body);
    QLinearGradient glowTop(0, top, 0, top + 160);
    glowTop.setColorAt(0, QColor(255, 190, 110, 160));
    glowTop.setColorAt(1, QColor(255, 190, 110, 0));
    p.fillPath(wax, glowTop);
    QLinearGradient foot(0, top + 120, 0, base);
    foot.setColorAt(0, QColor(20, 10, 5, 0));
    foot.setColorAt(1, QColor(20, 10, 5, 120));
    p.fillPath(wax, foot);
    // The rim and the pool of molten wax.
    QPainterPath rim;
    rim.addEllipse(QPointF(cx, top), w / 2, 22);
    p.fillPath(rim, rgba(0.96, 0.80, 0.60));
    QPainterPath pool;
    // Smaller than the rim and set 4 units lower, leaving 12 units of wax showing behind the pool
    // and 4 in front.
    pool.addEllipse(QPointF(cx, top + 4), w / 2 - 18, 14);
    p.fillPath(pool, rgba(0.98, 0.68, 0.38));
    // Wick.
    p.setPen(QPen(QColor(30, 18, 12), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx, top + 2), QPointF(cx + 6, top - 40));
    p.setPen(Qt::NoPen);

    // The flame: blue at its root, white in the core, orange at the tip.
    QPainterPath f;
    const double fb = top - 24, ft = top - 250, fw = 38;
    f.moveTo(cx, fb + 12);
    f.cubicTo(cx - fw * 1.3, fb + 8, cx - fw * 1.1, fb - 90, cx, ft);
    f.cubicTo(cx + fw * 1.1, fb - 90, cx + fw * 1.3, fb + 8, cx, fb + 12);
    // The focus sits below the centre, so the colours are squeezed at the root and drawn out
    // upwards. The tip, 171 units above the centre, lies past the radius of 150 and takes the last
    // colour.
    QRadialGradient fg(QPointF(cx, fb - 55), 150, QPointF(cx, fb - 40));
    fg.setColorAt(0, QColor(255, 255, 245));
    fg.setColorAt(0.35, QColor(255, 236, 170));
    fg.setColorAt(0.7, QColor(255, 170, 60));
    fg.setColorAt(1, QColor(220, 90, 30));
    p.fillPath(f, fg);
    QPainterPath root;
    root.addEllipse(QPointF(cx, fb), fw * 0.6, 18);
    p.fillPath(root, QColor(90, 110, 220, 120));

    light.setCompositionMode(QPainter::CompositionMode_Plus);
    glow(light, QPointF(cx, fb - 70), 150, QColor(255, 220, 150, 150));
    glow(light, QPointF(cx, fb - 70), 520, QColor(255, 170, 80, 90));
    glow(light, QPointF(cx, fb - 70), 1500, 1100, QColor(255, 150, 60, 60));
    glow(light, QPointF(cx, fb - 70), 2900, 1800, QColor(255, 130, 50, 30));
    // Light thrown on the sill around the candle's foot.
    glow(light, QPointF(cx, sillTop + 10), 900, 60, QColor(255, 170, 90, 70));
}

} // namespace

// Works from back to front: view, rime, ice, frame, sill and its ornaments, candle, light. Each
// stage covers the ragged edges of the one before, so the order matters.
void paintCandle(Canvas& c) {
    // One generator is passed by reference through the view and the frost, so an extra draw in
    // either changes all that is drawn from it later. The rime has a noise of its own.
    Rng r(1903);
    {
        Paint p(c.image, c);
        p.fillRect(QRectF(0, 0, planeWidth, planeHeight), rgba(0.07, 0.045, 0.035));
    }
    outside(c, r);

    // Two rows of three panes.
    std::vector<QRectF> panes;
    const double bar = 56;
    // Gives panes of 956 by 792. The flame, at x 1920, falls in the middle pane of the lower row,
    // clear of the bars.
    const double pw = (opening.width() - 2 * bar) / 3, ph = (opening.height() - bar) / 2;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            panes.emplace_back(opening.left() + col * (pw + bar), opening.top() + row * (ph + bar),
                               pw, ph);
    rime(c, panes);
    {
        QImage ice = c.layer();
        Paint p(ice, c);
        for (const QRectF& pane : panes)
            frost(p, r, pane);
        // The painter must let go of the layer before its pixels are blurred.
        p.end();
        blur(ice, 0.5 * c.unit);
        // A soft bloom of the same ice: frost scatters light, it is never quite crisp.
        QImage bloom = ice;
        blur(bloom, 10 * c.unit);
        over(c.image, bloom, QPainter::CompositionMode_Screen, 0.8);
        over(c.image, ice);
    }
    // Stays open beside the scene's painter, because the candle draws on both at once.
    QImage light = c.layer();
    Paint lp(light, c);
    {
        Paint p(c.image, c);
        frame(p, panes);
        // The flame mirrored faintly in the glass behind it.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        glow(p, QPointF(flame.x() + 40, flame.y() - 60), 60, QColor(255, 200, 120, 60));
        // Back to normal painting, or the sill and ornaments would be added to the picture behind
        // them instead of covering it.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        sill(p);
        // A fir sprig and a small bauble on the sill.
        Twig sprig{QPointF(2250, sillTop + 5),
                   -0.12,
                   900,
                   60,
                   0.15,
                   rgba(0.02, 0.07, 0.04),
                   rgba(0.20, 0.34, 0.18),
                   QColor(255, 190, 120),
                   1};
        twig(p, r, sprig);
        Twig sprig2{QPointF(1650, sillTop + 10),
                    3.3,
                    800,
                    56,
                    -0.2,
                    rgba(0.02, 0.07, 0.04),
                    rgba(0.20, 0.34, 0.18),
                    QColor(255, 190, 120),
                    1};
        twig(p, r, sprig2);
        bauble(p, r, QPointF(2560, sillTop - 60), 90, QColor(170, 14, 24), QColor(210, 170, 80));
        bauble(p, r, QPointF(1380, sillTop - 48), 70, QColor(200, 150, 45), QColor(210, 170, 80),
               true);
        candle(p, lp);
    }
    lp.end();
    over(c.image, light, QPainter::CompositionMode_Plus);
    vignette(c.image, 0.5);
    // Grain goes on last, so that neither the blurs nor the vignette weaken it.
    grain(c.image, 1.8, 49);
}

} // namespace art
