#pragma once

#include <cstdint>
#include <memory>

namespace snihoviia {

// One crackle voice: decaying white noise rung through a Chamberlin state-variable
// filter; only the band-pass output is heard.
struct Voice {
    float amp = 0;   // excitation amplitude; at or below 0.0004 the voice is silent and skipped
    float decay = 0; // factor applied to amp after every frame the voice runs
    float low = 0;   // filter low-pass state
    float band = 0;  // filter band-pass state, the voice's output
    float f = 0;     // frequency coefficient, 2·sin(π·fc / sr)
    float damp = 0;  // damping, the inverse of the resonance
    float panL = 0.7f;
    float panR = 0.7f;
};

// The output stage: a hard clamp to ±1, then the cubic soft clipper 1.5c - 0.5c³
// scaled to a peak of 0.9.
inline float fireSoftClip(float s) {
    const float c = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    return (1.5f - 0.5f * c * c) * c * 0.9f;
}

// A wood fire from a seeded generator: a soft stereo noise bed, sizzle ticks of
// slowly drifting density, and resonant crackles, singly or in quick bursts.
// A pure function of (sample rate, seed): the same samples however the rendering
// is cut into blocks. Single precision throughout; see CMakeLists.txt for why this
// file is compiled without floating-point contraction.
class FireSynth {
  public:
    static constexpr std::uint64_t defaultSeed = 0x1234ABCD5678EF01ULL;
    static constexpr std::int64_t voiceCount = 16;

    // `sampleRate` in hertz, positive and finite; `seed` non-zero.
    explicit FireSynth(double sampleRate, std::uint64_t seed = defaultSeed);
    FireSynth(const FireSynth&) = delete;
    FireSynth& operator=(const FireSynth&) = delete;

    // Writes `count` samples into each channel buffer, every one in [-0.9, 0.9].
    // All state carries over to the next call. No allocation.
    void render(float* left, float* right, std::int64_t count);

    // Crackles started so far (sizzle ticks are not counted).
    std::int64_t crackles() const { return crackles_; }
    void setCrackles(std::int64_t n) { crackles_ = n; }

    // Read-only views of the scheduler and voices, for tests and diagnostics.
    std::uint64_t seed() const { return seed_; }
    std::int64_t nextCrackle() const { return nextCrackle_; }
    std::int64_t burstLeft() const { return burstLeft_; }
    const Voice& voice(std::int64_t i) const { return voices_[i]; }

  private:
    enum class Kind { tick, crackle };
    void startVoice(Kind kind, std::uint64_t& x);

    float sr_;
    std::uint64_t seed_;
    std::unique_ptr<Voice[]> voices_;
    float bedL1_ = 0;
    float bedL2_ = 0;
    float bedR1_ = 0;
    float bedR2_ = 0;
    float sizzle_ = 0.3f;
    float sizzleTarget_ = 0.3f;
    std::int64_t sizzleTimer_ = 0;    // frames until a new sizzle target
    std::int64_t nextCrackle_ = 2000; // frames until the next crackle
    std::int64_t burstLeft_ = 0;      // short-gap crackles still to come in this burst
    float bedCoef_;                   // one-pole coefficient of a 170 Hz corner
    std::int64_t crackles_ = 0;
    std::uint32_t sounding_ = 0; // bit i: voice i's amp is above the silence threshold
};

} // namespace snihoviia
