#pragma once

#include "AudioOutput.h"
#include "Timers.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace snihoviia {

class LoopPlayer;
struct LoopMailbox;

// What the fireplace uses of the platform; tests replace each part.
struct FireplaceServices {
    // Renders the loop's WAV bytes; runs on a thread of its own and touches nothing shared.
    std::function<std::vector<std::uint8_t>()> renderLoop;
    AudioOutputFactory openOutput;
    std::shared_ptr<Timers> timers;

    // A 24 s loop at 44100 Hz, the default audio device, Qt timers.
    static FireplaceServices platform();
};

// Plays the fire sound: renders the loop in the background the first time the sound
// is wanted, then fades it in and out, pausing and resuming the same loop. When the
// audio server goes away under the sound, a fresh output is tried every second while
// the sound is wanted, and the fire fades in again once the server is back. Every
// call comes from the main thread.
class Fireplace : public QObject {
  public:
    Fireplace();
    explicit Fireplace(FireplaceServices services);
    ~Fireplace() override;

    // `volume` is the 0–100 setting.
    void setOn(bool on, double volume);
    void setVolume(double volume);
    // A player exists and is playing now (true during a fade-out).
    bool running() const;

    // The player gain a 0–100 setting maps to: (v / 100)², clamped to [0, 1].
    static float mappedVolume(double setting);

    // The WAV bytes of a seamless loop of `seconds` × `sampleRate` frames, seeded
    // from the wall clock.
    static std::vector<std::uint8_t> makeLoop(double seconds, double sampleRate = 44100);
    // The same with a given seed (non-zero).
    static std::vector<std::uint8_t> makeLoop(double seconds, double sampleRate,
                                              std::uint64_t seed);
    // Renders `seconds` with the default seed, times it and returns one line of
    // statistics; also writes the sound as a WAV file at `wav` when given.
    static std::string selfTest(double seconds, const std::optional<std::string>& wav);

    // State, for tests and diagnostics.
    float volume() const { return volume_; }
    bool wanted() const { return wanted_; }
    bool preparing() const { return preparing_; }
    const LoopPlayer* player() const { return player_.get(); }

  private:
    void start();
    void stop();
    void collectLoop();
    void loopReady(const std::vector<std::uint8_t>& wav);
    void outputLost();
    void retryLater();
    void retry();

    FireplaceServices services_;
    std::unique_ptr<LoopPlayer> player_;
    bool preparing_ = false;
    bool wanted_ = false;
    float volume_ = 0.36f; // what the setting 60 maps to
    std::optional<Timers::Id> stopWork_;
    std::optional<Timers::Id> retryWork_; // the next try at a fresh output, after one was lost
    std::shared_ptr<LoopMailbox> rendering_; // where the job under way leaves its loop
    QTimer collect_;                         // looks for it while the job runs
};

} // namespace snihoviia
