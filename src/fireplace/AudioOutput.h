#pragma once

#include <functional>
#include <memory>

namespace snihoviia {

class LoopSource;

// The device end of playback: once started it pulls frames from the source at the
// device's own pace, on its own thread, until suspended.
class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    virtual void start(std::shared_ptr<LoopSource> source) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // True once the device or its server has gone away; nothing more is heard.
    virtual bool failed() const = 0;
};

// Opens an output for 16-bit stereo at `sampleRate`; none when there is no device.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(int sampleRate)>;

// The default audio device through Qt Multimedia; none when there is no device or
// audio server.
std::unique_ptr<AudioOutput> openQtAudioOutput(int sampleRate);

} // namespace snihoviia
