#pragma once

#include <functional>
#include <memory>

namespace snihoviia {

class LoopSource;

// The device end of playback: once started it connects and pulls frames from the
// source at the device's own pace, on its own thread, until it is destroyed. Started
// once. No call blocks the caller, however the audio server behaves.
class AudioOutput {
  public:
    // Lets the device go without waiting for it; `lost` is not called after this.
    virtual ~AudioOutput() = default;
    // `lost` is called once, on any thread, when the output cannot connect or fails later.
    virtual void start(std::shared_ptr<LoopSource> source, std::function<void()> lost) = 0;
    // Connected and taking the sound (false while it is still connecting).
    virtual bool playing() const = 0;
    // True once the device or its server has gone away; nothing more is heard from it.
    virtual bool failed() const = 0;
};

// Makes an output for 16-bit stereo at `sampleRate`; none when there is no device.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(int sampleRate)>;

// An output to the user's audio server (PulseAudio, or PipeWire in its place), which
// connects afresh once started. None for a sample rate it cannot take.
std::unique_ptr<AudioOutput> openDefaultAudioOutput(int sampleRate);

// Gives the threads of outputs already let go up to `seconds` to close their
// connections, before the process ends. One stuck on a frozen server is left behind.
// True when none is left.
bool waitForAudioOutputs(double seconds);

} // namespace snihoviia
