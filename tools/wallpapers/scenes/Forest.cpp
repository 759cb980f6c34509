// A fir forest under snow, the Milky Way over it, a clearing of starlit snow in front.
#include "Fir.h"
#include "Land.h"
#include "Relief.h"
#include "Scenes.h"
#include "Sky.h"
#include "Snowfall.h"
#include "Terrain.h"

#include <cmath>

namespace art {

using snihoviia::rgba;

namespace {

// A row of firs along a ridge, thinned by noise into groves and gaps.
void grove(QPainter& p, Rng& r, const Ridge& ridge, double spacing, double hMin, double hMax,
           const FirLook& look, double x0 = -100, double x1 = planeWidth + 100) {
    const Noise density(ridge.seed + 99);
    for (double x = x0; x < x1; x += spacing * r.uniform(0.5, 1.3)) {
        const double d = 0.5 + 0.5 * density.fbm(x / 500, 3);
        if (r.uniform() > d * 1.4) continue;
        const double h = mix(hMin, hMax, r.uniform() * (0.4 + 0.6 * d));
        fir(p, r, QPointF(x, ridge.y(x) + h * 0.04), h, look);
    }
}

void sky(Canvas& c) {
    {
        Paint p(c.image, c);
        skyGradient(p, {{0.0, rgba(0.010, 0.014, 0.045)},
                        {0.35, rgba(0.025, 0.040, 0.110)},
                        {0.62, rgba(0.070, 0.105, 0.220)},
                        {0.75, rgba(0.140, 0.180, 0.300)},
                        {1.0, rgba(0.140, 0.180, 0.300)}});
    }
    QImage band = c.layer();
    milkyWay(band, c, QPointF(700, -200), QPointF(3100, 1650), 560, 2.0, 11);
    over(c.image, band, QPainter::CompositionMode_Plus);
    Paint p(c.image, c);
    stars(p, {2600, 0, 1500, 900, 1.0, 5});
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    // Faint light of distant towns behind the hills.
    glow(p, QPointF(2500, 1420), 1500, 380, rgba(0.16, 0.14, 0.18, 0.5));
}

// Distant mountains, blue with haze, their snowfields catching the glow in the east.
void mountains(Canvas& c) {
    QImage far = c.layer();
    Terrain t;
    t.horizon = 1330;
    t.eye = 200;
    t.nearest = 5000;
    t.height = [](double x, double d) {
        const double range = smoothstep(7000, 14000, d);
        static const Noise noise(24); // built once: the height is asked for every sample
        const double foothills = 420 * (0.5 + 0.5 * noise.fbm(x / 1500, d / 1500, 5));
        return ridges(x / 4600 - 2, d / 4600, 23) * 2500 * range + foothills - 100;
    };
    t.lightX = 0.7;
    t.lightY = 0.3;
    t.lightZ = 0.55;
    t.lit = rgba(0.52, 0.58, 0.76);
    t.shade = rgba(0.11, 0.14, 0.27);
    t.rock = rgba(0.06, 0.07, 0.13);
    t.fog = rgba(0.21, 0.26, 0.39);
    t.fogDistance = 16000;
    terrain(far, c, t);
    blur(far, 0.7 * c.unit); // sharp creases seen edge-on would alias
    over(c.image, far);
    Paint p(c.image, c);
    mist(p, 1420, 260, rgba(0.22, 0.27, 0.40, 0.55));
}

// A band of forest on its own ridge, then the mist in front of it.
void forestBand(Canvas& c, Rng& r, const Ridge& hill, const QColor& top, const QColor& bottom,
                const FirLook& look, double spacing, double hMin, double hMax, double soften,
                double mistRow, double mistHeight, const QColor& mistColour) {
    QImage layer = c.layer();
    Paint p(layer, c);
    snowGround(p, hill, top, bottom, 0, {});
    grove(p, r, hill, spacing, hMin, hMax, look);
    p.end();
    blur(layer, soften * c.unit);
    over(c.image, layer);
    Paint m(c.image, c);
    mist(m, mistRow, mistHeight, mistColour);
}

const FirLook nearFir{rgba(0.02, 0.04, 0.07),
                      rgba(0.07, 0.11, 0.15),
                      rgba(0.80, 0.85, 0.96),
                      rgba(0.36, 0.43, 0.60),
                      1.0,
                      0.4,
                      1.0};

// The clearing: soft drifts lit by the sky, and the near trees at its edge.
void clearing(Canvas& c, Rng& r) {
    QImage layer = c.layer();
    Relief field =
        snowField({1800, 50, 900, 4, 61}, rgba(0.66, 0.72, 0.88), rgba(0.30, 0.36, 0.55));
    field.featureX = 1100;
    field.relief = 0.6;
    field.crestInfluence = 0.15;
    relief(layer, c, field);
    Paint p(layer, c);
    grove(p, r, field.crest, 160, 380, 720, nearFir, -200, 900);
    grove(p, r, field.crest, 160, 380, 720, nearFir, 2900, planeWidth + 200);
    p.end();
    blur(layer, 0.7 * c.unit);
    over(c.image, layer);
}

// The front drift and the two great firs that frame the view, a little out of focus.
void frame(Canvas& c, Rng& r) {
    QImage layer = c.layer();
    Relief drift =
        snowField({1990, 60, 700, 4, 71}, rgba(0.72, 0.77, 0.92), rgba(0.34, 0.40, 0.60));
    drift.featureY = 320;
    drift.relief = 0.4;
    drift.crestInfluence = 0.15;
    relief(layer, c, drift);
    Paint p(layer, c);
    fir(p, r, QPointF(180, 2230), 2050, nearFir);
    fir(p, r, QPointF(3700, 2250), 1900, nearFir);
    p.end();
    blur(layer, 2.0 * c.unit);
    over(c.image, layer);
}

} // namespace

void paintForest(Canvas& c) {
    Rng r(2024);
    sky(c);
    mountains(c);
    forestBand(c, r, {1480, 60, 700, 4, 41}, rgba(0.22, 0.27, 0.40), rgba(0.18, 0.22, 0.34),
               {rgba(0.10, 0.13, 0.23), rgba(0.16, 0.20, 0.32), rgba(0.36, 0.42, 0.58),
                rgba(0.24, 0.29, 0.43), 0.8, 0.5, 0.2},
               22, 50, 120, 0.8, 1560, 180, rgba(0.20, 0.25, 0.38, 0.45));
    forestBand(c, r, {1640, 70, 800, 4, 51}, rgba(0.30, 0.36, 0.52), rgba(0.22, 0.27, 0.41),
               {rgba(0.05, 0.08, 0.15), rgba(0.10, 0.14, 0.23), rgba(0.55, 0.62, 0.78),
                rgba(0.30, 0.36, 0.52), 0.9, 0.5, 0.5},
               45, 110, 260, 0, 1740, 150, rgba(0.22, 0.27, 0.42, 0.35));
    clearing(c, r);
    frame(c, r);
    {
        Paint p(c.image, c);
        snowfall(p, r, 900, QRectF(0, 0, planeWidth, planeHeight), 1.5, 4.5, 0.25, 0.7);
        // Sparkles in the snow.
        snowfall(p, r, 700, QRectF(0, 1850, planeWidth, 310), 1.0, 2.4, 0.3, 0.9);
    }
    vignette(c.image, 0.35);
    grain(c.image, 1.6, 9);
}

} // namespace art
