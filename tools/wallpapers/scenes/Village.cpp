// A village on a snowy hill under the moon: warm windows, a wooden church, smoke from
// the chimneys, a lantern by the fence in front.
#include "Buildings.h"
#include "Fir.h"
#include "Land.h"
#include "Relief.h"
#include "Scenes.h"
#include "Sky.h"
#include "Snowfall.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace art {

using snihoviia::rgba;

namespace {

const QColor warm(255, 190, 105);

// Negative values raise the ridge, since y grows downwards here. The bump is 200 high at x = 2350
// and falls to about 74 (200 / e) at 1250 and 3450. village() hands this function to snowField, so
// moving the peak means moving the church as well.
double hillShape(double x) {
    // A broad rise with its top right of the middle, where the church stands.
    return -200 * std::exp(-std::pow((x - 2350) / 1100, 2));
}

// depth 0 leaves the colours untouched, as for the two big foreground firs. Snow takes only 0.7 of
// the blend, so at the far hills' 0.75 it gets 0.525 and stays legible against the dark needles.
FirLook nightFir(double depth) {
    // Farther trees take on the blue of the air.
    const QColor air = rgba(0.16, 0.20, 0.34);
    FirLook f{rgba(0.03, 0.06, 0.09),
              rgba(0.08, 0.13, 0.17),
              rgba(0.80, 0.85, 0.96),
              rgba(0.38, 0.45, 0.64),
              1.0,
              0.6,
              0.8};
    f.dark = blend(f.dark, air, depth);
    f.lit = blend(f.lit, air, depth);
    f.snow = blend(f.snow, air, depth * 0.7);
    f.snowShade = blend(f.snowShade, air, depth * 0.7);
    return f;
}

// Filled by position in village(), so the field order matters. Any kind other than 1 or 2 is drawn
// as a house.
struct Placed {
    double x, depth; // depth 0 at the hill's crest … 1 at the front
    int kind;        // 0 house, 1 fir, 2 church
};

void fence(QPainter& p, Rng& r, double x0, double x1, double y0, double y1, double post) {
    p.save();
    p.setPen(Qt::NoPen);
    const QColor wood(34, 26, 26), snow = rgba(0.78, 0.83, 0.95), shade = rgba(0.45, 0.52, 0.70);
    // Posts stand about 1.7 post heights apart. foreground() spans 1540 with post 150, so n = 6
    // and seven posts are drawn. The run must be at least 1.7 posts long, because u below divides
    // by n.
    const int n = static_cast<int>((x1 - x0) / (post * 1.7));
    std::vector<QPointF> tops;
    for (int i = 0; i <= n; ++i) {
        const double u = double(i) / n;
        const double x = mix(x0, x1, u), y = mix(y0, y1, u);
        // Besides the random tenth either way, posts grow from 0.8 to 1.2 of their height along
        // the run, so the x1 end looks nearer.
        const double h = post * r.uniform(0.9, 1.1) * (0.8 + 0.4 * u);
        const double w = h * 0.09;
        p.fillRect(QRectF(x - w / 2, y - h, w, h), wood);
        QPainterPath cap;
        cap.addEllipse(QPointF(x, y - h), w * 0.9, w * 0.45);
        p.fillPath(cap, snow);
        tops.emplace_back(x, y - h);
    }
    // Two rails with snow along them.
    for (double k : {0.3, 0.7}) {
        // Rails hang a fixed distance below each post's own top, so they follow its random height.
        // Writing i + 1 < size() also avoids unsigned wrap-around on an empty list.
        for (size_t i = 0; i + 1 < tops.size(); ++i) {
            const QPointF a = tops[i] + QPointF(0, post * k),
                          b = tops[i + 1] + QPointF(0, post * k);
            p.setPen(QPen(wood, post * 0.05, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(a, b);
            // The upper rail (k = 0.3) gets bright snow, the lower one shaded snow. The stroke is
            // thinner than the rail and shifted up by 0.04 of a post, so it lies along the top
            // edge with wood showing beneath.
            p.setPen(QPen(k < 0.5 ? snow : shade, post * 0.035, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(a - QPointF(0, post * 0.04), b - QPointF(0, post * 0.04));
        }
    }
    p.restore();
}

// Tracks in the snow from the bottom of the picture up to the village.
void path(QPainter& p, const Ridge& crest) {
    p.save();
    // The trail stops 20 below the crest of the ridge it is given, so it stays on that slope.
    const double top = crest.y(1950) + 20;
    for (int i = 0; i < 40; ++i) {
        const double t = i / 39.0;
        // The sine bends the track: x is 2150 at the bottom, about 2170 halfway and 1967 at the
        // top. The power 0.8 makes the upward steps shrink with t, so marks crowd together in the
        // distance.
        const QPointF at(mix(2150, 1950, t) + 120 * std::sin(t * 3.0),
                         mix(2200, top, std::pow(t, 0.8)));
        const double w = mix(170, 18, t);
        // Each mark is a dark hollow with a smaller pale glow up and to the left as its rim; the
        // rim must come second to show on top.
        glow(p, at + QPointF(w * 0.2, 0), w, w * 0.28, rgba(0.22, 0.26, 0.46, 0.22));
        glow(p, at - QPointF(w * 0.35, w * 0.08), w * 0.6, w * 0.12, rgba(0.85, 0.88, 1.0, 0.12));
    }
    p.restore();
}

void lantern(QPainter& p, QPainter& light, QPointF foot, double h) {
    p.save();
    p.setPen(Qt::NoPen);
    const QColor iron(20, 18, 22);
    p.fillRect(QRectF(foot.x() - h * 0.02, foot.y() - h, h * 0.04, h), iron);
    // The lamp reaches from 0.98 h to 1.14 h above the foot, overlapping the post's top slightly
    // so no gap shows.
    const QRectF lamp(foot.x() - h * 0.07, foot.y() - h * 1.14, h * 0.14, h * 0.16);
    // Drawn 0.01 h larger than the glass and before it, which leaves a thin iron frame around the
    // lamp.
    p.fillRect(lamp.adjusted(-h * 0.01, -h * 0.01, h * 0.01, h * 0.01), iron);
    QLinearGradient g(lamp.topLeft(), lamp.bottomLeft());
    g.setColorAt(0, QColor(255, 240, 200));
    g.setColorAt(1, QColor(255, 180, 90));
    p.fillRect(lamp, g);
    QPainterPath roof;
    roof.moveTo(lamp.left() - h * 0.03, lamp.top());
    roof.lineTo(lamp.center().x(), lamp.top() - h * 0.07);
    roof.lineTo(lamp.right() + h * 0.03, lamp.top());
    roof.closeSubpath();
    p.fillPath(roof, iron);
    QPainterPath cap;
    cap.addEllipse(QPointF(lamp.center().x(), lamp.top() - h * 0.035), h * 0.07, h * 0.025);
    p.fillPath(cap, rgba(0.85, 0.88, 0.96));
    p.restore();
    const QPointF c = lamp.center();
    // Wider glows are fainter: for h = 460 the radii are about 74, 207 and 598. They go to the
    // light layer, where they add up to a bright core with a soft edge.
    glow(light, c, h * 0.16, QColor(255, 235, 190, 200));
    glow(light, c, h * 0.45, QColor(255, 190, 110, 90));
    glow(light, c, h * 1.3, QColor(255, 160, 80, 40));
    // The pool of light on the snow below.
    glow(light, QPointF(foot.x(), foot.y() + h * 0.02), h * 0.9, h * 0.18,
         QColor(255, 180, 100, 90));
}

void sky(Canvas& c) {
    {
        // The inner block ends this painter before the clouds are laid over the same image, as a
        // QImage takes one active painter at a time.
        Paint p(c.image, c);
        skyGradient(p, {{0.0, rgba(0.015, 0.025, 0.075)},
                        {0.35, rgba(0.040, 0.070, 0.180)},
                        {0.58, rgba(0.110, 0.150, 0.300)},
                        {0.68, rgba(0.200, 0.210, 0.350)},
                        {1.0, rgba(0.200, 0.210, 0.350)}});
        stars(p, {1100, 0, 1300, 700, 0.75, 21});
        moon(p, QPointF(3020, 380), 62, rgba(0.55, 0.65, 0.95, 0.9), 5);
    }
    QImage layer = c.layer();
    Clouds k;
    k.top = 250;
    k.bottom = 1000;
    k.cover = 0.32;
    k.colour = rgba(0.10, 0.13, 0.25, 0.8);
    k.lightColour = rgba(0.70, 0.74, 0.90, 0.9);
    // The same point as the moon above; move both together or the clouds will be lit from the
    // wrong place.
    k.lightAt = QPointF(3020, 380);
    k.lightReach = 700;
    k.seed = 77;
    clouds(layer, c, k);
    over(c.image, layer);
}

// Far hills with their forests, blue in the moonlight.
void farHills(Canvas& c, Rng& r) {
    QImage far = c.layer();
    Relief hills =
        snowField({1290, 90, 800, 5, 211}, rgba(0.36, 0.41, 0.60), rgba(0.16, 0.19, 0.32));
    hills.featureY = 200;
    hills.relief = 0.5;
    hills.crestInfluence = 1;
    hills.haze = rgba(0.20, 0.23, 0.37);
    hills.hazeDepth = 200;
    hills.hazeAmount = 0.7;
    relief(far, c, hills);
    Paint p(far, c);
    const Noise groves(5);
    for (double x = -50; x < planeWidth + 50; x += r.uniform(10, 22)) {
        // Noise sampled this slowly gives groves and clearings instead of an even row. The skip
        // still runs the loop's random step, so x keeps advancing.
        if (groves.fbm(x / 400, 3) < -0.05) continue;
        const double h = r.uniform(30, 75);
        // The foot is set below the crest by a fifth of the height plus up to 25, so trees root in
        // the slope, not on its outline.
        fir(p, r, QPointF(x, hills.crest.y(x) + h * 0.2 + r.uniform(0, 25)), h, nightFir(0.75));
    }
    p.end();
    // Painting has to end before the blur reads the image. blur() gets no canvas, so the radius is
    // scaled by c.unit here.
    blur(far, 0.9 * c.unit);
    over(c.image, far);
    Paint m(c.image, c);
    mist(m, 1400, 170, rgba(0.24, 0.27, 0.42, 0.5));
}

// A house of the village, `depth` 0 at the crest … 1 in front, scaled by `s`.
House villageHouse(Rng& r, double x, double ground, double depth, double s) {
    House h;
    h.width = r.uniform(170, 240) * s;
    h.wall = h.width * r.uniform(0.55, 0.7);
    h.roof = h.width * r.uniform(0.48, 0.6);
    h.side = h.width * r.uniform(0.9, 1.4);
    h.x = x - h.width / 2;
    h.ground = ground;
    h.toRight = false;
    // Haze runs from 0.3 at the crest to none in front. It tints walls and snow but not the
    // windows, which keep their full warmth at any distance.
    const double haze = 0.3 * (1 - depth);
    const QColor air = rgba(0.30, 0.34, 0.52);
    const bool white = r.chance(0.55);
    h.gableWall = blend(white ? rgba(0.62, 0.66, 0.80) : rgba(0.26, 0.20, 0.22), air, haze);
    h.sideWall = blend(white ? rgba(0.30, 0.33, 0.48) : rgba(0.13, 0.11, 0.14), air, haze);
    h.snow = blend(rgba(0.86, 0.90, 0.98), air, haze);
    h.snowShade = blend(rgba(0.48, 0.54, 0.74), air, haze);
    h.window = warm;
    // Tested on the scaled width. At depth 0.08 the scale is 0.798, so even a 240 house is about
    // 192 wide and gets one window; at 0.85 every house gets two.
    h.gableWindows = h.width > 200 ? 2 : 1;
    h.sideWindows = r.chance(0.5) ? 2 : 3;
    return h;
}

// The village hill: houses, firs and the church, farthest first; their window light goes
// to `lp`, their chimney smoke into its own soft layer.
void village(Canvas& c, Rng& r, QPainter& lp) {
    QImage hill = c.layer();
    Relief slope = snowField({1560, 40, 900, 4, 233, hillShape}, rgba(0.58, 0.63, 0.82),
                             rgba(0.30, 0.35, 0.55));
    slope.featureY = 260;
    slope.hazeAmount = 0.15;
    slope.haze = rgba(0.36, 0.41, 0.62);
    slope.hazeDepth = 500;
    relief(hill, c, slope);
    QImage smokeLayer = c.layer();
    Paint sp(smokeLayer, c);
    Paint p(hill, c);
    // The church's x lies close to hillShape's peak, and its depth of 0.02 puts it near the crest.
    std::vector<Placed> things{{2330, 0.02, 2}};
    const double houses[][2] = {{560, 0.3},  {880, 0.08}, {1160, 0.5},  {1450, 0.18}, {1800, 0.62},
                                {2020, 0.3}, {2700, 0.2}, {3000, 0.55}, {3330, 0.12}, {2420, 0.85}};
    for (auto& h : houses)
        things.push_back({h[0], h[1], 0});
    for (double x = 150; x < 3800; x += r.uniform(90, 190))
        things.push_back({x + r.uniform(-30, 30), r.uniform(0.0, 0.95), 1});
    // Nearer things must be painted later to cover those behind. This order also decides who takes
    // which random numbers, so changing one depth alters other buildings and trees too.
    std::sort(things.begin(), things.end(),
              [](const Placed& a, const Placed& b) { return a.depth < b.depth; });
    for (const Placed& t : things) {
        // Depth moves things down the slope: at 0.5 the ground is 195 below the crest and the
        // scale is 1.05.
        const double ground = slope.crest.y(t.x) + 30 + t.depth * 330;
        const double s = 0.75 + t.depth * 0.6; // nearer is larger
        if (t.kind == 1) {
            fir(p, r, QPointF(t.x, ground), r.uniform(110, 230) * s,
                nightFir(0.35 * (1 - t.depth)));
            continue;
        }
        // The church borrows its colours and windows from here, then replaces the dimensions with
        // fixed ones. Its x is recomputed because it depends on the width.
        House h = villageHouse(r, t.x, ground, t.depth, s);
        if (t.kind == 2) {
            h.width = 230;
            h.x = t.x - h.width / 2;
            h.wall = 190;
            h.roof = 150;
            h.side = 300;
            church(p, p, r, h, QColor(150, 110, 40));
        } else if (auto chimney = house(p, p, r, h); chimney && r.chance(0.75)) {
            // Only a house that returned a chimney reaches the random test, and about three in
            // four of those smoke.
            smoke(sp, r, *chimney, 34 * s, rgba(0.55, 0.58, 0.70, 0.45));
        }
        // Light from the windows lying on the snow in front.
        glow(lp, QPointF(t.x, ground + 14 * s), h.width * 0.7, 22 * s, QColor(255, 170, 90, 40));
    }
    p.end();
    over(c.image, hill);
    // Smoke is blurred on its own layer so the buildings stay sharp, then laid over the finished
    // hill.
    sp.end();
    blur(smokeLayer, 3 * c.unit);
    over(c.image, smokeLayer);
    // Soft glow over the village from all its windows.
    glow(lp, QPointF(2100, 1500), 1500, 260, QColor(255, 170, 90, 28));
}

// The near slope, the tracks, the fence and the lantern.
void foreground(Canvas& c, Rng& r, QPainter& lp) {
    QImage front = c.layer();
    // The added tilt lowers the left and lifts the right: +95 at x = 0, nothing at 1900, -85 at
    // 3600.
    const Relief near =
        snowField({1930, 50, 800, 4, 251, [](double x) { return -0.05 * (x - 1900); }},
                  rgba(0.66, 0.71, 0.88), rgba(0.32, 0.37, 0.58));
    relief(front, c, near);
    Paint p(front, c);
    path(p, near.crest);
    // Starts beyond the left edge so no end post shows, and drops from 70 to 170 below the crest
    // as it comes nearer.
    fence(p, r, -40, 1500, near.crest.y(0) + 70, near.crest.y(1500) + 170, 150);
    lantern(p, lp, QPointF(420, 2060), 460);
    fir(p, r, QPointF(3600, 2250), 1250, nightFir(0));
    fir(p, r, QPointF(3300, 2200), 700, nightFir(0));
    p.end();
    over(c.image, front);
}

void falling(Canvas& c, Rng& r) {
    {
        Paint p(c.image, c);
        snowfall(p, r, 1400, QRectF(0, 0, planeWidth, planeHeight), 1.5, 4.0, 0.3, 0.75);
    }
    // A few big flakes close to the lens, out of focus.
    QImage bokeh = c.layer();
    Paint b(bokeh, c);
    snowfall(b, r, 60, QRectF(0, 0, planeWidth, planeHeight), 10, 24, 0.3, 0.6);
    b.end();
    blur(bokeh, 4 * c.unit);
    // Plus only brightens, so the blurred flakes glow over the scene without veiling it.
    over(c.image, bokeh, QPainter::CompositionMode_Plus);
}

} // namespace

// Builds the picture from back to front on c.image. village() and foreground() also collect their
// glows in one light layer, which is added once both are in place, so light spills over the near
// slope too. Snow, vignette and grain come last and affect everything.
void paintVillage(Canvas& c) {
    // One fixed-seed stream passes through the calls below in order, so an extra draw in one step
    // changes every later step that uses it. sky() has its own seeds.
    Rng r(1187);
    sky(c);
    farHills(c, r);
    QImage light = c.layer();
    Paint lp(light, c);
    // Overlapping glows must add up instead of covering each other, both within this layer and
    // when it is merged.
    lp.setCompositionMode(QPainter::CompositionMode_Plus);
    village(c, r, lp);
    foreground(c, r, lp);
    lp.end();
    over(c.image, light, QPainter::CompositionMode_Plus);
    falling(c, r);
    vignette(c.image, 0.3);
    grain(c.image, 1.5, 19);
}

} // namespace art
