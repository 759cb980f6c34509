#include "AudioOutput.h"
#include "LoopSource.h"

#include <pulse/simple.h>

#include <atomic>
#include <thread>
#include <vector>

namespace snihoviia {

namespace {

// One connection to the audio server (PulseAudio, or PipeWire in its place) through
// libpulse's simple API, fed from a thread of its own so a busy main loop cannot cause
// gaps. Each output connects anew: an output whose server went away fails for good
// and a fresh one reaches the server that took its place. (Qt 6.4's audio sink keeps
// one connection for the life of the process and stays silent after a restart.)
class PulseOutput final : public AudioOutput {
  public:
    PulseOutput(pa_simple* stream, int sampleRate) : stream_(stream), rate_(sampleRate) {}

    ~PulseOutput() override {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        pa_simple_free(stream_);
    }

    void start(std::shared_ptr<LoopSource> source, std::function<void()> lost) override {
        thread_ = std::thread([this, source = std::move(source), lost = std::move(lost)] {
            // 10 ms a write: the stop flag is seen promptly.
            const std::int64_t frames = rate_ / 100;
            std::vector<std::int16_t> buf(static_cast<std::size_t>(2 * frames));
            while (!stop_) {
                source->read(buf.data(), frames);
                int error = 0;
                if (pa_simple_write(stream_, buf.data(), buf.size() * sizeof(std::int16_t),
                                    &error) < 0) {
                    failed_ = true;
                    if (lost) lost();
                    return;
                }
            }
        });
    }

    bool failed() const override { return failed_; }

  private:
    pa_simple* stream_;
    const int rate_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
};

} // namespace

std::unique_ptr<AudioOutput> openDefaultAudioOutput(int sampleRate) {
    if (sampleRate <= 0) return nullptr;
    const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(sampleRate), 2};
    // 200 ms queued in the server: enough for a thread of a loaded machine to come back
    // to it in time, short enough that fades and pauses follow promptly.
    const auto bytes = static_cast<std::uint32_t>(sampleRate / 5 * 4);
    const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), bytes, static_cast<std::uint32_t>(-1),
                              static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1)};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Сніговія", PA_STREAM_PLAYBACK, nullptr,
                                      "Камін", &format, nullptr, &attr, &error);
    if (!stream) return nullptr; // no server: nothing plays, quietly
    return std::make_unique<PulseOutput>(stream, sampleRate);
}

} // namespace snihoviia
