// Northern lights over snowy hills, mirrored in a still lake; a cabin's window glows on
// the far shore.
#include "Buildings.h"
#include "Fir.h"
#include "Land.h"
#include "Relief.h"
#include "Scenes.h"
#include "Sky.h"
#include "Snowfall.h"
#include "Terrain.h"

#include <QLinearGradient>

#include <cmath>

namespace art {

using snihoviia::rgba;

namespace {

constexpr double waterline = 1480;

struct Curtain {
    QPointF from, peak, to;     // the lower edge sweeps from `from` up to `peak` and down to `to`
    double meander, wavelength; // its sideways waves, units
    double height;              // the rays' length
    double strength;
    std::uint32_t seed;
};

// Rays hanging from a meandering lower edge; where the curtain turns towards the viewer
// the rays crowd together and burn brighter.
void curtain(QPainter& p, const Curtain& k) {
    const Noise n(k.seed);
    const double x0 = k.from.x(), x1 = k.to.x();
    for (double s = x0; s < x1; s += 1.4) {
        const double t = (s - x0) / (x1 - x0);
        const double tp = (k.peak.x() - x0) / (x1 - x0);
        const double arc = t < tp
                               ? mix(k.from.y(), k.peak.y(), smoothstep(0, 1, t / tp))
                               : mix(k.peak.y(), k.to.y(), smoothstep(0, 1, (t - tp) / (1 - tp)));
        const double x = s;
        const double y = arc + k.meander * n.fbm(s / k.wavelength + 300, 3, 0.4);
        const double env = smoothstep(0, 0.12, t) * (1 - smoothstep(0.85, 1, t));
        const double rays = 0.3 + 0.7 * std::pow(0.5 + 0.5 * n.fbm(s / 11 + 50, 3), 2.0);
        const double slow = std::pow(0.5 + 0.5 * n.fbm(s / 380 + 90, 3), 1.6);
        const double a = k.strength * env * rays * (0.15 + 1.5 * slow);
        if (a <= 0.002) continue;
        const double h = k.height * (0.55 + 0.7 * (0.5 + 0.5 * n.fbm(s / 180 + 20, 3)));
        QLinearGradient g(0, y - h, 0, y + 6);
        g.setColorAt(0.0, rgba(0.45, 0.15, 0.55, 0));
        g.setColorAt(0.35, rgba(0.50, 0.20, 0.60, std::min(1.0, a * 0.12)));
        g.setColorAt(0.72, rgba(0.10, 0.65, 0.55, std::min(1.0, a * 0.28)));
        g.setColorAt(0.93, rgba(0.25, 1.00, 0.55, std::min(1.0, a * 0.75)));
        g.setColorAt(0.985, rgba(0.75, 1.00, 0.75, std::min(1.0, a * 1.1)));
        g.setColorAt(1.0, rgba(0.3, 1.0, 0.6, 0));
        p.fillRect(QRectF(x, y - h, 2.0, h + 6), g);
        // The glow the lower border throws into the air beneath it.
        QLinearGradient under(0, y, 0, y + 260);
        under.setColorAt(0, rgba(0.20, 0.9, 0.55, std::min(1.0, a * 0.45)));
        under.setColorAt(0.3, rgba(0.15, 0.7, 0.5, std::min(1.0, a * 0.15)));
        under.setColorAt(1, rgba(0.10, 0.5, 0.5, 0));
        p.fillRect(QRectF(x, y, 2.0, 260), under);
        // The bright lower border itself.
        QLinearGradient rim(0, y - 24, 0, y + 4);
        rim.setColorAt(0, rgba(0.4, 1.0, 0.6, 0));
        rim.setColorAt(0.8, rgba(0.75, 1.0, 0.78, std::min(1.0, a * 1.6)));
        rim.setColorAt(1, rgba(0.4, 1.0, 0.6, 0));
        p.fillRect(QRectF(x, y - 24, 2.0, 28), rim);
    }
}

void aurora(Canvas& c) {
    QImage layer = c.layer();
    {
        Paint p(layer, c);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        curtain(p, {{-250, 1330}, {2300, 560}, {4100, 700}, 150, 650, 700, 0.55, 3});
        curtain(p, {{1800, 420}, {3000, 260}, {4100, 380}, 60, 500, 420, 0.12, 4});
    }
    blur(layer, 2.5 * c.unit);
    // A wide glow of the same light in the air around the curtains.
    QImage haze = layer.scaled(layer.width() / 4, layer.height() / 4, Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    blur(haze, 70 * c.unit / 4);
    over(c.image, haze.scaled(layer.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
         QPainter::CompositionMode_Plus, 1.0);
    over(c.image, layer, QPainter::CompositionMode_Plus);
}

// The lake: everything above the waterline, mirrored, darkened, a little smeared.
void reflect(Canvas& c, double bottom) {
    const int wl = static_cast<int>(waterline * c.unit);
    const int depth = static_cast<int>((bottom - waterline) * c.unit);
    QImage mirror = c.image.copy(0, std::max(0, wl - depth), c.width, std::min(depth, wl))
                        .mirrored(false, true);
    blur(mirror, 2.5 * c.unit);
    QImage water = c.layer();
    {
        QPainter p(&water);
        p.drawImage(0, wl, mirror);
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        QLinearGradient dim(0, wl, 0, wl + depth);
        dim.setColorAt(0, QColor(150, 170, 175));
        dim.setColorAt(1, QColor(90, 110, 120));
        p.fillRect(QRect(0, wl, c.width, depth), dim);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        // Faint ripples catching the light.
        Rng r(61);
        for (int i = 0; i < 160; ++i) {
            const double y = wl + depth * std::pow(r.uniform(), 1.4);
            const double x = r.uniform(0, c.width), len = r.uniform(40, 260) * c.unit;
            p.fillRect(QRectF(x, y, len, std::max(1.0, c.unit)), QColor(30, 60, 50, 60));
        }
    }
    over(c.image, water);
}

// Mountains across the lake, their snow green with the light behind them.
void mountains(Canvas& c, QImage& far) {
    Terrain t;
    t.horizon = 1330;
    t.eye = 120;
    t.nearest = 2400;
    t.height = [](double x, double d) {
        const double range = smoothstep(4000, 11000, d);
        const double peaks = ridges(x / 4200 + 3, d / 4200, 17) * 1700 * range;
        static const Noise noise(18); // built once: the height is asked for every sample
        const double hills = 180 * (0.5 + 0.5 * noise.fbm(x / 1400, d / 1400, 4));
        return peaks + hills * (1 - 0.5 * range) - 60;
    };
    t.lightX = -0.5;
    t.lightY = 0.8;
    t.lightZ = 0.5;
    t.lit = rgba(0.36, 0.62, 0.56);
    t.shade = rgba(0.07, 0.13, 0.16);
    t.rock = rgba(0.03, 0.05, 0.06);
    t.fog = rgba(0.07, 0.15, 0.16);
    t.fogDistance = 14000;
    terrain(far, c, t);
    blur(far, 0.7 * c.unit); // sharp creases seen edge-on would alias
}

// The far shore: a fringe of firs along the water and the cabin with its lit window.
void farShore(Canvas& c, Rng& r, QImage& far) {
    Paint p(far, c);
    FirLook look{rgba(0.01, 0.03, 0.04),
                 rgba(0.04, 0.08, 0.08),
                 rgba(0.40, 0.60, 0.55),
                 rgba(0.12, 0.22, 0.24),
                 0.7,
                 -0.6,
                 0.4};
    const Noise groves(8);
    for (double x = -50; x < planeWidth + 50; x += r.uniform(9, 20)) {
        if (groves.fbm(x / 350, 3) < -0.1) continue;
        const double h = r.uniform(35, 95);
        fir(p, r, QPointF(x, waterline + r.uniform(-4, 6)), h, look);
    }
    QImage light = c.layer();
    Paint lp(light, c);
    House cabin;
    cabin.x = 900;
    cabin.ground = waterline + 2;
    cabin.width = 70;
    cabin.wall = 42;
    cabin.roof = 36;
    cabin.side = 80;
    cabin.toRight = false;
    cabin.gableWall = rgba(0.10, 0.08, 0.08);
    cabin.sideWall = rgba(0.05, 0.05, 0.06);
    cabin.snow = rgba(0.45, 0.62, 0.58);
    cabin.snowShade = rgba(0.16, 0.26, 0.28);
    cabin.litWindows = 1;
    if (auto chimney = house(p, lp, r, cabin)) smoke(p, r, *chimney, 10, rgba(0.3, 0.4, 0.4, 0.5));
    lp.end();
    p.end();
    over(far, light, QPainter::CompositionMode_Plus);
}

// The near shore: snow sloping down to the water, a few firs.
void nearShore(Canvas& c, Rng& r) {
    QImage front = c.layer();
    Relief shore = snowField(
        {1860, 60, 800, 4, 91, [](double x) { return 0.0001 * std::pow(x - 1700, 2) - 80; }},
        rgba(0.22, 0.38, 0.40), rgba(0.05, 0.09, 0.14));
    shore.relief = 0.4;
    shore.light = -1;
    relief(front, c, shore);
    Paint p(front, c);
    FirLook near{rgba(0.01, 0.02, 0.03),
                 rgba(0.04, 0.09, 0.08),
                 rgba(0.50, 0.70, 0.64),
                 rgba(0.14, 0.24, 0.28),
                 0.9,
                 -0.7,
                 1.0};
    fir(p, r, QPointF(3350, shore.crest.y(3350) + 40), 1100, near);
    fir(p, r, QPointF(3650, shore.crest.y(3650) + 60), 1500, near);
    fir(p, r, QPointF(3100, shore.crest.y(3100) + 30), 600, near);
    fir(p, r, QPointF(250, shore.crest.y(250) + 60), 900, near);
    p.end();
    over(c.image, front);
    Paint q(c.image, c);
    // The near snow takes a green sheen from the sky.
    q.setCompositionMode(QPainter::CompositionMode_Plus);
    glow(q, QPointF(1600, 2000), 2000, 320, QColor(40, 120, 90, 40));
    snowfall(q, r, 700, QRectF(0, 1800, planeWidth, 360), 1.0, 2.4, 0.3, 0.9,
             QColor(200, 255, 230));
}

} // namespace

void paintAurora(Canvas& c) {
    Rng r(5150);
    {
        Paint p(c.image, c);
        skyGradient(p, {{0.0, rgba(0.008, 0.012, 0.030)},
                        {0.40, rgba(0.015, 0.035, 0.070)},
                        {0.62, rgba(0.030, 0.090, 0.120)},
                        {0.69, rgba(0.060, 0.140, 0.150)},
                        {1.0, rgba(0.060, 0.140, 0.150)}});
        stars(p, {2200, 0, 1450, 1000, 1.0, 41});
    }
    aurora(c);
    QImage far = c.layer();
    mountains(c, far);
    farShore(c, r, far);
    over(c.image, far);
    reflect(c, 1950);
    nearShore(c, r);
    vignette(c.image, 0.35);
    grain(c.image, 1.6, 29);
}

} // namespace art
