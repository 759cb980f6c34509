/*
 * Expands one 64-bit seed into four state words and steps them with shifts, rotations and xors, so
 * that equal seeds give equal sequences.
 */
#include "SceneRandom.h"

#include <random>

namespace snihoviia {

namespace {
// k must be 1 to 63, as a shift by 64 is undefined.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
} // namespace

void SceneRandom::reseed(uint64_t seed) {
    // splitmix64 spreads any seed, 0 included, over the whole state.
    for (auto& s : s_) {
        seed += 0x9e3779b97f4a7c15ull;
        uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        s = z ^ (z >> 31);
    }
}

uint64_t SceneRandom::next() {
    // The result and t both need s_[1] from before the step.
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

uint64_t SceneRandom::systemSeed() {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

} // namespace snihoviia
