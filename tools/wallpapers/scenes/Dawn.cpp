// A frosty sunrise: the sun coming up behind snowy mountains, pink light on the peaks,
// mist in the valley, frosted firs throwing long blue shadows across the snow.
#include "Fir.h"
#include "Land.h"
#include "Relief.h"
#include "Scenes.h"
#include "Sky.h"
#include "Snowfall.h"
#include "Terrain.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

namespace art {

using snihoviia::rgba;

namespace {

const QPointF sun(2780, 930);

FirLook frostedFir(double haze) {
    const QColor air = rgba(0.62, 0.58, 0.74);
    FirLook f{rgba(0.10, 0.15, 0.22),
              rgba(0.55, 0.40, 0.36),
              rgba(1.0, 0.88, 0.84),
              rgba(0.60, 0.64, 0.84),
              1.2,
              0.9,
              0.8};
    f.dark = blend(f.dark, air, haze);
    f.lit = blend(f.lit, air, haze);
    f.snow = blend(f.snow, air, haze * 0.6);
    f.snowShade = blend(f.snowShade, air, haze * 0.6);
    return f;
}

// A long soft shadow from a tree's foot towards the viewer, away from the low sun.
void treeShadow(QPainter& p, QPointF foot, double height) {
    QPainterPath s;
    const QPointF dir(-0.55, 0.32);
    const double w = height * 0.16;
    s.moveTo(foot + QPointF(-w, 0));
    s.lineTo(foot + QPointF(w, 0));
    s.lineTo(foot + dir * height * 1.1 + QPointF(w * 0.3, 0));
    s.lineTo(foot + dir * height * 1.1 + QPointF(-w * 0.6, 0));
    s.closeSubpath();
    p.fillPath(s, rgba(0.40, 0.44, 0.72, 0.55));
}

void sky(Canvas& c) {
    {
        Paint p(c.image, c);
        skyGradient(p, {{0.0, rgba(0.20, 0.28, 0.52)},
                        {0.25, rgba(0.42, 0.45, 0.68)},
                        {0.42, rgba(0.78, 0.62, 0.72)},
                        {0.52, rgba(0.98, 0.72, 0.62)},
                        {0.56, rgba(1.00, 0.80, 0.60)},
                        {1.0, rgba(1.00, 0.84, 0.66)}});
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        glow(p, sun, 1700, 900, QColor(255, 170, 90, 110));
        glow(p, sun, 600, QColor(255, 210, 140, 140));
        glow(p, sun, 170, QColor(255, 245, 210, 230));
    }
    {
        QImage sky = c.layer();
        Clouds k;
        k.top = 250;
        k.bottom = 950;
        k.cover = 0.3;
        k.featureX = 1300;
        k.featureY = 90;
        k.colour = rgba(0.50, 0.42, 0.62, 0.7);
        k.lightColour = rgba(1.0, 0.72, 0.55, 0.95);
        k.lightAt = sun;
        k.lightReach = 1600;
        k.seed = 99;
        clouds(sky, c, k);
        over(c.image, sky);
    }
}

// Mountains with their eastern faces flushed by the sun behind and to the right.
void mountains(Canvas& c) {
    QImage far = c.layer();
    Terrain t;
    t.horizon = 1240;
    t.eye = 260;
    t.nearest = 5000;
    t.height = [](double x, double d) {
        const double range = smoothstep(6000, 13000, d);
        static const Noise noise(61); // built once: the height is asked for every sample
        const double foothills = 380 * (0.5 + 0.5 * noise.fbm(x / 1500, d / 1500, 5));
        return ridges(x / 4000 + 7, d / 4000, 62) * 2600 * range + foothills - 80;
    };
    t.lightX = 0.75;
    t.lightY = 0.55;
    t.lightZ = 0.35;
    t.lit = rgba(1.0, 0.80, 0.74);
    t.shade = rgba(0.42, 0.44, 0.66);
    t.rock = rgba(0.25, 0.22, 0.32);
    t.fog = rgba(0.80, 0.70, 0.76);
    t.fogDistance = 11000;
    t.fogMax = 0.85;
    terrain(far, c, t);
    blur(far, 0.7 * c.unit); // sharp creases seen edge-on would alias
    over(c.image, far);
    Paint p(c.image, c);
    // The sun's light spilling over the ridge in front of it.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    glow(p, sun, 520, QColor(255, 200, 130, 150));
    glow(p, sun, 1300, 700, QColor(255, 160, 90, 70));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    mist(p, 1400, 220, rgba(0.95, 0.84, 0.84, 0.55));
}

// A ridge of frosted forest across the valley.
void forestRidge(Canvas& c, Rng& r) {
    QImage layer = c.layer();
    Relief hill;
    hill.crest = {1450, 70, 900, 4, 71};
    hill.ridged = false;
    hill.crestInfluence = 0.2;
    hill.featureX = 900;
    hill.featureY = 250;
    hill.relief = 0.4;
    hill.light = 1;
    hill.lit = rgba(0.98, 0.84, 0.82);
    hill.shade = rgba(0.58, 0.58, 0.76);
    hill.hazeAmount = 0.3;
    hill.haze = rgba(0.85, 0.78, 0.84);
    hill.hazeDepth = 200;
    hill.seed = 71;
    relief(layer, c, hill);
    Paint p(layer, c);
    const Noise groves(72);
    for (double x = -60; x < planeWidth + 60; x += r.uniform(12, 26)) {
        if (groves.fbm(x / 420, 3) < -0.2) continue;
        const double h = r.uniform(80, 210);
        fir(p, r, QPointF(x, hill.crest.y(x) + r.uniform(10, 90)), h, frostedFir(0.4));
    }
    p.end();
    blur(layer, 0.6 * c.unit);
    over(c.image, layer);
    Paint m(c.image, c);
    mist(m, 1640, 160, rgba(0.96, 0.86, 0.88, 0.45));
}

// The near slope: sparkling snow, a few tall firs and their long shadows.
void nearSlope(Canvas& c, Rng& r) {
    QImage layer = c.layer();
    Relief slope;
    slope.crest = {1780, 60, 1000,
                   4,    81, [](double x) { return 0.00008 * std::pow(x - 2600, 2) - 60; }};
    slope.ridged = false;
    slope.crestInfluence = 0.2;
    slope.featureX = 1000;
    slope.featureY = 300;
    slope.relief = 0.5;
    slope.light = 1;
    slope.lit = rgba(1.0, 0.90, 0.86);
    slope.shade = rgba(0.62, 0.64, 0.84);
    slope.hazeAmount = 0;
    slope.seed = 81;
    relief(layer, c, slope);
    QImage shadows = c.layer();
    Paint sp(shadows, c);
    struct Tall {
        double x, h;
    };
    const Tall trees[] = {{420, 1350}, {760, 900},  {230, 700}, {3500, 1150},
                          {3250, 760}, {1350, 420}, {1560, 330}};
    for (const Tall& t : trees)
        treeShadow(sp, QPointF(t.x, slope.crest.y(t.x) + t.h * 0.12), t.h);
    sp.end();
    blur(shadows, 12 * c.unit);
    over(layer, shadows, QPainter::CompositionMode_SourceAtop);
    Paint p(layer, c);
    for (const Tall& t : trees)
        fir(p, r, QPointF(t.x, slope.crest.y(t.x) + t.h * 0.12), t.h, frostedFir(0));
    p.end();
    over(c.image, layer);
}

void glints(Canvas& c, Rng& r) {
    Paint p(c.image, c);
    // Glints of the sun in the snow crystals.
    snowfall(p, r, 900, QRectF(0, 1760, planeWidth, 400), 1.0, 2.6, 0.4, 1.0,
             QColor(255, 240, 220));
    // Frost in the air, catching the light near the sun.
    snowfall(p, r, 400, QRectF(1800, 700, 2000, 1000), 1.2, 3.0, 0.2, 0.6, QColor(255, 230, 200));
}

} // namespace

void paintDawn(Canvas& c) {
    Rng r(612);
    sky(c);
    mountains(c);
    forestRidge(c, r);
    nearSlope(c, r);
    glints(c, r);
    vignette(c.image, 0.25);
    grain(c.image, 1.5, 59);
}

} // namespace art
