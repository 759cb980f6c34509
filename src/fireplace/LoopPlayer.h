#pragma once

#include "AudioOutput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace snihoviia {

class LoopSource;

// Plays an in-memory WAV loop endlessly: play, pause keeping the position, gain set
// at once or glided. The loop's position and gain live here; each play runs on an
// output of its own, so a paused stream or one whose server went away is never
// trusted again.
class LoopPlayer {
  public:
    // None when the bytes are not a 16-bit stereo WAV or no output can be opened.
    static std::unique_ptr<LoopPlayer> create(const std::vector<std::uint8_t>& wav,
                                              const AudioOutputFactory& openOutput);
    ~LoopPlayer();

    void setVolume(float gain);
    void fadeTo(float gain, double seconds);
    // Starts where the loop was paused, on a fresh output unless the first one opened
    // with the player is still unused or the present one is still connecting. False
    // when no output could be opened.
    bool play();
    // Called on the main thread when an output of this player fails while it plays.
    void setOnLost(std::function<void()> onLost) { onLost_ = std::move(onLost); }
    void pause(); // the output is let go
    // Playing, and the output takes the sound.
    bool isPlaying() const;
    // Asked to play, and the output is still connecting: nothing is heard yet.
    bool connecting() const;
    // Asked to play, but the output has gone or is gone: nothing is heard until the
    // next play() gets an output.
    bool lostOutput() const;

    const LoopSource& source() const { return *source_; }

  private:
    LoopPlayer(std::shared_ptr<LoopSource> source, std::unique_ptr<AudioOutput> output,
               AudioOutputFactory openOutput);

    std::shared_ptr<LoopSource> source_;
    std::unique_ptr<AudioOutput> output_; // none while paused
    AudioOutputFactory openOutput_;
    std::function<void()> onLost_;
    std::shared_ptr<char> life_ = std::make_shared<char>(); // outputs' reports hold it weakly
    bool started_ = false; // output_ has been started
    std::uint64_t outputsStarted_ = 0;
    bool playing_ = false;
};

} // namespace snihoviia
