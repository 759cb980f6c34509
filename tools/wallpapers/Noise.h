/*
 * Generates repeatable smooth noise by easing between random values held in a table that the seed
 * fills once. at() blends the values at neighbouring whole coordinates, and fbm() sums at() over
 * finer and weaker octaves. After construction nothing changes, so equal seeds and coordinates
 * give equal results.
 */
#pragma once

#include "Rng.h"

#include <array>
#include <cmath>

namespace art {

// Smooth value noise in one and two dimensions, about 1 unit per feature, range −1…1.
class Noise {
  public:
    explicit Noise(std::uint32_t seed) {
        Rng r(seed);
        for (auto& v : table_)
            v = r.uniform(-1.0, 1.0);
    }

    double at(double x) const {
        const double fl = std::floor(x);
        const int i = static_cast<int>(fl);
        const double t = ease(x - fl);
        return mix(value(i), value(i + 1), t);
    }

    double at(double x, double y) const {
        const double fx = std::floor(x), fy = std::floor(y);
        const int i = static_cast<int>(fx), j = static_cast<int>(fy);
        const double tx = ease(x - fx), ty = ease(y - fy);
        const double a = mix(value(i, j), value(i + 1, j), tx);
        const double b = mix(value(i, j + 1), value(i + 1, j + 1), tx);
        return mix(a, b, ty);
    }

    // Fractal sum of octaves, each twice as fine and `gain` as strong.
    double fbm(double x, int octaves, double gain = 0.5) const {
        // Dividing by the summed weights keeps the result within −1…1: three octaves at gain 0.5
        // divide by 1.75. At least one octave is needed, or the division is 0 / 0. The offsets and
        // the factor 2.03 keep the octaves' grid points from lining up.
        double sum = 0, amp = 1, norm = 0;
        for (int o = 0; o < octaves; ++o) {
            sum += amp * at(x + o * 17.3);
            norm += amp;
            amp *= gain;
            x *= 2.03;
        }
        return sum / norm;
    }
    double fbm(double x, double y, int octaves, double gain = 0.5) const {
        double sum = 0, amp = 1, norm = 0;
        for (int o = 0; o < octaves; ++o) {
            sum += amp * at(x + o * 17.3, y - o * 9.1);
            norm += amp;
            amp *= gain;
            x *= 2.03;
            y *= 2.03;
        }
        return sum / norm;
    }

  private:
    // Its slope is zero at 0 and 1, so neighbouring cells join without a kink.
    static double ease(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
    // The mask wraps negative indices too, −1 becoming 1023; the pattern repeats every 1024 units.
    double value(int i) const { return table_[static_cast<unsigned>(i) & 1023u]; }
    double value(int i, int j) const {
        return table_[(static_cast<unsigned>(i) * 73856093u ^
                       static_cast<unsigned>(j) * 19349663u) &
                      1023u];
    }
    std::array<double, 1024> table_{};
};

} // namespace art
