/*
 * Renders a height field in perspective, one picture column at a time. Each column is walked from
 * near to far, and a sample is shaded and painted only where it rises above all nearer land, so no
 * depth buffer is needed. ridges is a separate noise source that a height function can call for
 * every sample.
 */
#include "Terrain.h"

#include "Noise.h"

#include <cmath>
#include <vector>

namespace art {

double ridges(double x, double y, std::uint32_t seed, int octaves) {
    // One table per seed is enough; scenes use a handful of seeds.
    thread_local std::uint32_t lastSeed = 0;
    // Kept per thread, so threads never share the table. It starts with seed 0 to agree with
    // lastSeed; alternating between seeds rebuilds it at each change.
    thread_local Noise n(0);
    if (seed != lastSeed) {
        n = Noise(seed);
        lastSeed = seed;
    }
    double sum = 0, amp = 1, norm = 0, weight = 1;
    for (int o = 0; o < octaves; ++o) {
        double v = 1 - std::abs(n.at(x + o * 5.3, y - o * 7.9));
        v *= v;
        v *= weight;
        weight = std::clamp(v * 1.6, 0.0, 1.0); // ridges get finer detail than valleys
        sum += v * amp;
        norm += amp;
        amp *= 0.5;
        x *= 2.02;
        y *= 2.02;
    }
    return sum / norm;
}

namespace {

QRgb shadeAt(const Terrain& t, double x, double d, double z) {
    // The probe distance grows with depth, 20 units at d = 10000, so far slopes are measured over
    // a wider stretch and fine detail there does not flicker.
    const double e = std::max(1.0, d * 0.002);
    const double zx = (t.height(x + e, d) - z) / e;
    const double zd = (t.height(x, d + e) - z) / e;
    // Normal of the surface z(x, d): (−zx, −zd, 1), normalised.
    const double len = std::sqrt(zx * zx + zd * zd + 1);
    const double lightLen =
        std::sqrt(t.lightX * t.lightX + t.lightY * t.lightY + t.lightZ * t.lightZ);
    // Cosine of the angle between normal and light. The light need not have length 1, but it must
    // not be zero.
    const double lambert = (-zx * t.lightX - zd * t.lightY + t.lightZ) / (len * lightLen);
    const double b = std::clamp(lambert, 0.0, 1.0);
    // With a rockSlope of 1.2, rock starts to show at a slope of 0.96 and has replaced the snow at
    // 1.56.
    const double steep =
        smoothstep(t.rockSlope * 0.8, t.rockSlope * 1.3, std::sqrt(zx * zx + zd * zd));
    auto channel = [&](double lit, double shade, double rock, double fog) {
        const double snow = mix(shade, lit, b);
        const double ground = mix(snow, rock * (0.6 + 0.6 * b), steep);
        const double haze = t.fogMax * (1 - std::exp(-d / t.fogDistance));
        return std::clamp(mix(ground, fog, haze), 0.0, 1.0);
    };
    return qRgb(
        static_cast<int>(255 * channel(t.lit.redF(), t.shade.redF(), t.rock.redF(), t.fog.redF())),
        static_cast<int>(
            255 * channel(t.lit.greenF(), t.shade.greenF(), t.rock.greenF(), t.fog.greenF())),
        static_cast<int>(255 *
                         channel(t.lit.blueF(), t.shade.blueF(), t.rock.blueF(), t.fog.blueF())));
}

QRgb lerp(QRgb a, QRgb b, double t) {
    return qRgb(static_cast<int>(mix(qRed(a), qRed(b), t)),
                static_cast<int>(mix(qGreen(a), qGreen(b), t)),
                static_cast<int>(mix(qBlue(a), qBlue(b), t)));
}

} // namespace

void terrain(QImage& layer, const Canvas& c, const Terrain& t) {
    const int w = layer.width(), h = layer.height();
    const double fpx = t.focal * w;
    const double hy = t.horizon * c.unit;
    for (int sx = 0; sx < w; ++sx) {
        double top = h; // row of the highest land painted so far in this column
        QRgb below = 0; // its colour
        bool any = false;
        // Steps are 0.1 percent of the distance, at least 1: 1.5 units at 1500 and 30 at 30000.
        // nearest must be above 0, as the projection divides by d.
        for (double d = t.nearest; d < t.farthest; d += std::max(1.0, d * 0.001)) {
            const double x = (sx + 0.5 - w / 2.0) * d / fpx;
            const double z = t.height(x, d);
            // Land below the eye falls under the horizon: with eye 150, z = 0, d = 1500 and fpx
            // 3456 it lies 345.6 pixels down.
            const double sy = hy + (t.eye - z) * fpx / d;
            if (sy >= top) continue; // hidden behind nearer land
            const QRgb colour = shadeAt(t, x, d, z);
            if (!any) {
                // Nothing nearer is drawn: under the nearest land lies haze.
                const QRgb fog = t.fog.rgb();
                for (int y = std::max(0, static_cast<int>(std::ceil(sy))); y < h; ++y)
                    reinterpret_cast<QRgb*>(layer.scanLine(y))[sx] =
                        lerp(colour, fog, std::min(1.0, (y - sy) / (40 * c.unit)));
                top = sy;
                below = colour;
                any = true;
                continue;
            }
            const int end = std::min(h, static_cast<int>(std::ceil(top)));
            for (int y = std::max(0, static_cast<int>(std::ceil(sy))); y < end; ++y) {
                // Blends from this sample's colour at sy to the nearer one's at top, so the gap
                // between two samples shows no step.
                const double u = std::clamp((y - sy) / (top - sy), 0.0, 1.0);
                reinterpret_cast<QRgb*>(layer.scanLine(y))[sx] = lerp(colour, below, u);
            }
            top = sy;
            below = colour;
        }
        // The topmost row of the land, partly covered.
        const int edge = static_cast<int>(std::floor(top));
        // With top at 100.3, rows from 101 down are painted and row 100 gets 0.7 cover, an alpha
        // of 178. The colours are scaled by it as premultiplied pixels need.
        const double cover = std::ceil(top) - top;
        if (any && edge >= 0 && edge < h && cover > 0) {
            const int a = static_cast<int>(255 * cover);
            reinterpret_cast<QRgb*>(layer.scanLine(edge))[sx] =
                qRgba(qRed(below) * a / 255, qGreen(below) * a / 255, qBlue(below) * a / 255, a);
        }
    }
}

} // namespace art
