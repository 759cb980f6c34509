#pragma once

#include <cstdint>

namespace snihoviia {

// The small seeded generator behind every random choice of garlands and fir tiles. Its
// exact sequence is part of the pictures: the same seed gives the same garland.
struct Lcg {
    uint32_t s;

    // Advances the state once; returns a value in [0, 1) with 24 bits of resolution.
    double next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) * (1.0 / 16777216.0);
    }
};

} // namespace snihoviia
