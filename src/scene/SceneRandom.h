#pragma once

#include <cstdint>

namespace snihoviia {

// The scene's own random numbers (xoshiro256**): seeded from the system in the
// program, by tests and benchmarks so that a run replays.
class SceneRandom {
public:
    explicit SceneRandom(uint64_t seed) { reseed(seed); }
    void reseed(uint64_t seed);

    uint64_t next();
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Uniform between a and b.
    double uniform(double a, double b) { return a + (b - a) * unit(); }
    bool bit() { return (next() >> 63) != 0; }

    // A seed from the operating system.
    static uint64_t systemSeed();

private:
    uint64_t s_[4];
};

} // namespace snihoviia
