/*
 * Scales the loop's samples by a gain that moves frame by frame, with one mutex guarding position
 * and glide state between the reading and the steering side.
 */
#include "LoopSource.h"

#include <algorithm>
#include <cmath>

namespace snihoviia {

LoopSource::LoopSource(PcmLoop loop) : loop_(std::move(loop)) {}

void LoopSource::read(std::int16_t* out, std::int64_t frames) {
    const std::int16_t* pcm = loop_.samples.data();
    const std::int64_t n = loop_.frames();
    std::lock_guard lock(m_);
    for (std::int64_t i = 0; i < frames; ++i) {
        if (glideLeft_ > 0) {
            // The last step assigns the target itself, so rounding errors in the summed steps do
            // not remain.
            gain_ = --glideLeft_ == 0 ? target_ : gain_ + step_;
        }
        const auto g = static_cast<float>(gain_);
        out[2 * i] = static_cast<std::int16_t>(std::lrint(pcm[2 * pos_] * g));
        out[2 * i + 1] = static_cast<std::int16_t>(std::lrint(pcm[2 * pos_ + 1] * g));
        if (++pos_ == n) pos_ = 0;
    }
}

void LoopSource::setGain(float gain) {
    std::lock_guard lock(m_);
    gain_ = target_ = std::clamp(gain, 0.0f, 1.0f);
    glideLeft_ = 0;
}

void LoopSource::fadeTo(float target, double seconds) {
    std::lock_guard lock(m_);
    target_ = std::clamp(target, 0.0f, 1.0f);
    // At least one frame, which keeps the division below defined: 0.5 s at 44100 Hz gives 22050
    // steps, 0 s a jump on the next frame.
    glideLeft_ = std::max<std::int64_t>(1, std::llround(seconds * loop_.sampleRate));
    step_ = (target_ - gain_) / static_cast<double>(glideLeft_);
}

float LoopSource::gain() const {
    std::lock_guard lock(m_);
    return static_cast<float>(gain_);
}

std::int64_t LoopSource::position() const {
    std::lock_guard lock(m_);
    return pos_;
}

} // namespace snihoviia
