#include "Relief.h"

#include <cmath>
#include <vector>

namespace art {

namespace {

// Creases where the noise crosses zero: ridges and gullies for rock and snow faces.
double ridgedNoise(const Noise& n, double x, double y) {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < 4; ++o) {
        const double v = 1 - std::abs(n.at(x + o * 5.7, y - o * 3.3));
        sum += amp * v * v;
        norm += amp;
        amp *= 0.5;
        x *= 2.1;
        y *= 2.1;
    }
    return sum / norm;
}

} // namespace

void relief(QImage& layer, const Canvas& c, const Relief& r) {
    const Noise n(r.seed);
    const int w = layer.width(), h = layer.height();
    const double u = c.unit;
    // The crest in units, sampled every unit with margin for the slope windows.
    const int margin = 1200;
    std::vector<double> crest(static_cast<size_t>(planeWidth) + 2 * margin + 2);
    for (size_t i = 0; i < crest.size(); ++i)
        crest[i] = r.crest.y(double(i) - margin);
    auto crestAt = [&](double x) {
        const double fi = std::clamp(x + margin, 0.0, double(crest.size() - 2));
        const size_t i = static_cast<size_t>(fi);
        return mix(crest[i], crest[i + 1], fi - double(i));
    };
    const QColor haze = r.haze.isValid() ? r.haze : r.shade;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        const double yu = y / u;
        for (int x = 0; x < w; ++x) {
            const double xu = x / u;
            const double top = crestAt(xu) * u;
            const double cover = std::clamp(y + 1 - top, 0.0, 1.0);
            if (cover <= 0) continue;
            const double below = yu - top / u;
            // A face's direction: the crest's mean slope over a window that widens with
            // depth, its middle pushed about by noise so the boundaries run jagged.
            const double jag = n.fbm(xu / 160, yu / 160, 3) * below * 0.5 * r.relief;
            const double half = below * 0.55 + 8;
            const double xm = xu + jag;
            const double slope = (crestAt(xm + half) - crestAt(xm - half)) / (2 * half);
            // Spurs and gullies running down each face, away from the crest.
            const double fall = slope > 0 ? 1 : -1;
            const double ka = (xu - fall * below * 0.8) / r.featureX;
            const double tex = r.ridged ? ridgedNoise(n, ka, below / r.featureY) - 0.55
                                        : n.fbm(xu / r.featureX, yu / r.featureY, 2);
            double s = 0.5 + r.light * slope * 1.6 * r.crestInfluence + tex * 0.45 * r.relief;
            s = std::clamp(s, 0.0, 1.0);
            const double hz = r.hazeAmount * smoothstep(0, r.hazeDepth, below);
            const double cr = mix(mix(r.shade.redF(), r.lit.redF(), s), haze.redF(), hz);
            const double cg = mix(mix(r.shade.greenF(), r.lit.greenF(), s), haze.greenF(), hz);
            const double cb = mix(mix(r.shade.blueF(), r.lit.blueF(), s), haze.blueF(), hz);
            const double a = 255 * cover;
            row[x] = qRgba(static_cast<int>(cr * a + 0.5), static_cast<int>(cg * a + 0.5),
                           static_cast<int>(cb * a + 0.5), static_cast<int>(a + 0.5));
        }
    }
}

} // namespace art
