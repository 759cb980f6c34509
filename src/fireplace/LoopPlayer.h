#pragma once

#include "AudioOutput.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace snihoviia {

class LoopSource;

// Plays an in-memory WAV loop endlessly: play, pause keeping the position, gain set
// at once or glided.
class LoopPlayer {
  public:
    // None when the bytes are not a 16-bit stereo WAV or no output can be opened.
    static std::unique_ptr<LoopPlayer> create(const std::vector<std::uint8_t>& wav,
                                              const AudioOutputFactory& openOutput);
    ~LoopPlayer();

    void setVolume(float gain);
    void fadeTo(float gain, double seconds);
    void play(); // starts, or resumes where it was paused
    void pause();
    bool isPlaying() const;

    const LoopSource& source() const { return *source_; }

  private:
    LoopPlayer(std::shared_ptr<LoopSource> source, std::unique_ptr<AudioOutput> output);

    std::shared_ptr<LoopSource> source_;
    std::unique_ptr<AudioOutput> output_;
    bool started_ = false;
    bool playing_ = false;
};

} // namespace snihoviia
