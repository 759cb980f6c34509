#pragma once

#include "FireWav.h"

#include <cstdint>
#include <mutex>

namespace snihoviia {

// A PCM loop read round and round, with a gain that glides linearly, sample by
// sample. The audio thread reads it; the main thread steers the gain.
class LoopSource {
  public:
    explicit LoopSource(PcmLoop loop); // at least one frame
    int sampleRate() const { return loop_.sampleRate; }
    std::int64_t frames() const { return loop_.frames(); }

    // Fills `frames` interleaved stereo frames, wrapping from the last frame to the first.
    void read(std::int16_t* out, std::int64_t frames);

    void setGain(float gain);                  // at once
    void fadeTo(float target, double seconds); // from the present gain
    float gain() const;
    std::int64_t position() const; // the frame the next read starts at

  private:
    const PcmLoop loop_;
    mutable std::mutex m_;
    std::int64_t pos_ = 0;
    double gain_ = 0;
    double target_ = 0;
    double step_ = 0;            // gain change per frame during a glide
    std::int64_t glideLeft_ = 0; // frames until the glide reaches its target
};

} // namespace snihoviia
