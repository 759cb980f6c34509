#include "FireSynth.h"

#include "FireRandom.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace snihoviia {

namespace {

constexpr float silentAmp = 0.0004f;

} // namespace

FireSynth::FireSynth(double sampleRate, std::uint64_t seed)
    : sr_(static_cast<float>(sampleRate)), seed_(seed), voices_(new Voice[voiceCount]),
      bedCoef_(1.0f - std::exp(-1068.1415f / sr_)) {}

void FireSynth::startVoice(Kind kind, std::uint64_t& x) {
    // The quietest voice is cut off; the lowest index wins among equals.
    Voice* v = &voices_[0];
    float quietest = 10.0f;
    for (std::int64_t i = 0; i < voiceCount; ++i) {
        if (voices_[i].amp < quietest) {
            quietest = voices_[i].amp;
            v = &voices_[i];
        }
    }

    float a, tau, damp, freq; // amplitude, decay time (s), damping, centre frequency (Hz)
    if (kind == Kind::tick) {
        const float u1 = fireDrawUnit(x), u2 = fireDrawUnit(x), u3 = fireDrawUnit(x);
        a = 0.025f + 0.07f * u3;
        tau = 0.0004f + 0.0012f * u2;
        damp = 0.4f;
        freq = 3400.0f + 3000.0f * u1;
    } else if (fireDrawUnit(x) < 0.08f) { // a deep pop
        const float u1 = fireDrawUnit(x), u2 = fireDrawUnit(x), u3 = fireDrawUnit(x);
        a = 0.55f + 0.4f * u3;
        tau = 0.012f + 0.03f * u2;
        damp = 0.5f;
        freq = 420.0f + 900.0f * u1;
        ++crackles_;
    } else { // mostly quiet, a few loud; frequencies lean low
        const float u1 = fireDrawUnit(x), u2 = fireDrawUnit(x), u3 = fireDrawUnit(x);
        const float u4 = fireDrawUnit(x), u5 = fireDrawUnit(x);
        a = 0.09f + 0.8f * u1 * u1 * u1;
        tau = 0.0012f + 0.006f * u4;
        damp = 0.28f + 0.3f * u5;
        freq = 1500.0f + 4500.0f * u2 * u3;
        ++crackles_;
    }
    const float p = 0.15f + 0.7f * fireDrawUnit(x); // never hard left or right

    v->amp = a;
    v->decay = std::exp(-1.0f / (tau * sr_));
    v->low = 0;
    v->band = 0;
    v->f = 2.0f * std::sin(std::min(freq, 6500.0f) * 3.1415925f / sr_);
    v->damp = damp;
    v->panL = std::sqrt(1.0f - p); // equal-power panning
    v->panR = std::sqrt(p);
    if (v->amp > silentAmp)
        sounding_ |= 1u << (v - voices_.get());
    else
        sounding_ &= ~(1u << (v - voices_.get()));
}

void FireSynth::render(float* left, float* right, std::int64_t count) {
    std::uint64_t x = seed_;
    const float k = 75.0f / sr_; // tick chance per frame and unit of (sizzle + 0.12)
    Voice* const voices = voices_.get();
    for (std::int64_t i = 0; i < count; ++i) {
        const float nL = 2.0f * fireDrawUnit(x) - 1.0f;
        const float nR = 2.0f * fireDrawUnit(x) - 1.0f;
        bedL1_ += (nL - bedL1_) * bedCoef_;
        bedR1_ += (nR - bedR1_) * bedCoef_;
        bedL2_ += (bedL1_ - bedL2_) * bedCoef_;
        bedR2_ += (bedR1_ - bedR2_) * bedCoef_;
        float outL = 0.42f * bedL2_;
        float outR = 0.42f * bedR2_;

        if (--sizzleTimer_ <= 0) { // a new target every 0.4 to 2.0 s, low levels likelier
            sizzleTimer_ = static_cast<std::int64_t>((0.4f + 1.6f * fireDrawUnit(x)) * sr_);
            const float u = fireDrawUnit(x);
            sizzleTarget_ = u * u;
        }
        sizzle_ += (sizzleTarget_ - sizzle_) * 0.0003f;

        const float uTick = fireDrawUnit(x); // drawn on every frame, used or not
        if (--nextCrackle_ > 0) {
            if (uTick < (sizzle_ + 0.12f) * k) startVoice(Kind::tick, x);
        } else if (burstLeft_ > 0) {
            --burstLeft_;
            nextCrackle_ = static_cast<std::int64_t>((0.008f + 0.07f * fireDrawUnit(x)) * sr_);
            startVoice(Kind::crackle, x);
        } else {
            if (fireDrawUnit(x) < 0.3f)
                burstLeft_ = static_cast<std::int64_t>(4.0f * fireDrawUnit(x)) + 1;
            const float u = std::max(fireDrawUnit(x), 0.0001f);
            nextCrackle_ = static_cast<std::int64_t>((-std::log(u) / 6.5f + 0.03f) * sr_);
            startVoice(Kind::crackle, x);
        }

        // Only sounding voices run, in index order; a voice leaves the set once its
        // amplitude has decayed to the silence threshold.
        for (std::uint32_t live = sounding_; live != 0; live &= live - 1) {
            const int j = std::countr_zero(live);
            Voice& v = voices[j];
            const float noise = (2.0f * fireDrawUnit(x) - 1.0f) * v.amp;
            v.low += v.f * v.band;
            const float high = noise - v.low - v.damp * v.band;
            v.band += v.f * high;
            v.amp *= v.decay;
            outL += v.band * v.panL;
            outR += v.band * v.panR;
            if (!(v.amp > silentAmp)) sounding_ &= ~(1u << j);
        }

        left[i] = fireSoftClip(outL);
        right[i] = fireSoftClip(outR);
    }
    seed_ = x;
}

} // namespace snihoviia
