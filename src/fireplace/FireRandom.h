#pragma once

#include <cstdint>

namespace snihoviia {

// One xorshift64* step on `x`, reduced to its top 24 bits: an integer in [0, 2^24).
// A state of 0 stays 0 and draws 0 for ever.
inline std::uint32_t fireDraw24(std::uint64_t& x) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return static_cast<std::uint32_t>((x * 0x2545F4914F6CDD1DULL) >> 40);
}

// The same draw as a float in [0, 1 - 2^-24]; exact, since 24 bits fit a float's mantissa.
inline float fireDrawUnit(std::uint64_t& x) {
    return static_cast<float>(fireDraw24(x)) * 0x1p-24f;
}

} // namespace snihoviia
