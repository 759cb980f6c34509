#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace art {

// A small linear congruential generator: the same seed paints the same picture.
class Rng {
  public:
    explicit Rng(std::uint32_t seed) : s_(seed * 2654435761u + 12345u) {}

    std::uint32_t next() {
        s_ = s_ * 1664525u + 1013904223u;
        return s_;
    }
    // Uniform in [0, 1).
    double uniform() { return (next() >> 8) * (1.0 / 16777216.0); }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    bool chance(double p) { return uniform() < p; }
    int below(int n) { return static_cast<int>(uniform() * n); }
    // Roughly normal, mean 0, deviation 1 (sum of four uniforms).
    double normal() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508; }

  private:
    std::uint32_t s_;
};

inline double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

inline double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

} // namespace art
