#pragma once

#include <functional>
#include <memory>

namespace snihoviia {

class LoopSource;

// The device end of playback: once started it pulls frames from the source at the
// device's own pace, on its own thread, until it is destroyed. Started once.
class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // `lost` is called once, on any thread, when the output fails after this.
    virtual void start(std::shared_ptr<LoopSource> source, std::function<void()> lost) = 0;
    // True once the device or its server has gone away; nothing more is heard from it.
    virtual bool failed() const = 0;
};

// Opens an output for 16-bit stereo at `sampleRate`; none when there is no device.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(int sampleRate)>;

// A fresh connection to the user's audio server (PulseAudio, or PipeWire in its place);
// none when no server answers.
std::unique_ptr<AudioOutput> openDefaultAudioOutput(int sampleRate);

} // namespace snihoviia
