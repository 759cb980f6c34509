#include "AudioOutput.h"
#include "LoopSource.h"

#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>

namespace snihoviia {

namespace {

// Every call on the audio server can block for as long as the server does not answer
// (a stopped server answers never), so each output talks to it on a thread of its own
// and is let go without being waited for. Threads stuck on a frozen server are
// counted; past a few, a new output fails at once rather than adding another, and
// the fireplace tries again a second later.
constexpr int maxThreads = 3;

struct Threads {
    std::mutex m;
    std::condition_variable ended;
    int live = 0;
};

// Never destroyed: a thread left behind at exit may still end after static destructors ran.
Threads& threads() {
    static auto* t = new Threads;
    return *t;
}

enum class State { Connecting, Playing, Failed };

// What an output and its thread share; the thread keeps it as long as it runs.
struct Link {
    std::atomic<bool> stop{false};
    std::atomic<State> state{State::Connecting};
    std::mutex m;
    std::function<void()> lost; // emptied when the output is let go

    void fail() {
        state = State::Failed;
        std::lock_guard lock(m);
        if (lost) lost();
        lost = nullptr;
    }
};

void play(pa_simple* stream, int rate, LoopSource& source, Link& link) {
    // 10 ms a write: the stop flag is seen promptly while the server takes the sound.
    const std::int64_t frames = rate / 100;
    std::vector<std::int16_t> buf(static_cast<std::size_t>(2 * frames));
    while (!link.stop) {
        source.read(buf.data(), frames);
        int error = 0;
        if (pa_simple_write(stream, buf.data(), buf.size() * sizeof(std::int16_t), &error) < 0) {
            link.fail();
            return;
        }
    }
}

void run(int rate, const std::shared_ptr<LoopSource>& source, const std::shared_ptr<Link>& link) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(rate), 2};
    // 200 ms queued in the server: enough for a thread of a loaded machine to come back
    // to it in time, short enough that fades and pauses follow promptly.
    const auto bytes = static_cast<std::uint32_t>(rate / 5 * 4);
    const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), bytes, static_cast<std::uint32_t>(-1),
                              static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1)};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Сніговія", PA_STREAM_PLAYBACK, nullptr, "Камін",
                                      &format, nullptr, &attr, &error);
    if (!stream) {
        link->fail(); // no server: nothing plays, quietly
        return;
    }
    if (!link->stop) {
        link->state = State::Playing;
        play(stream, rate, *source, *link);
    }
    pa_simple_free(stream);
}

// One connection to the audio server through libpulse's simple API. Each output
// connects anew: an output whose server went away fails for good and a fresh one
// reaches the server that took its place. (Qt 6.4's audio sink keeps one connection
// for the life of the process and stays silent after a restart.)
class PulseOutput final : public AudioOutput {
  public:
    explicit PulseOutput(int sampleRate) : rate_(sampleRate) {}

    ~PulseOutput() override {
        link_->stop = true;
        std::lock_guard lock(link_->m);
        link_->lost = nullptr;
    }

    void start(std::shared_ptr<LoopSource> source, std::function<void()> lost) override {
        {
            std::lock_guard lock(link_->m);
            link_->lost = std::move(lost);
        }
        Threads& t = threads();
        bool room = false;
        {
            std::lock_guard lock(t.m);
            room = t.live < maxThreads;
            if (room) ++t.live;
        }
        if (!room) {
            link_->fail();
            return;
        }
        try {
            std::thread([rate = rate_, source = std::move(source), link = link_] {
                pthread_setname_np(pthread_self(), "fire-audio");
                run(rate, source, link);
                Threads& t = threads();
                std::lock_guard lock(t.m);
                --t.live;
                t.ended.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            {
                std::lock_guard lock(t.m);
                --t.live;
            }
            link_->fail();
        }
    }

    bool playing() const override { return link_->state == State::Playing; }
    bool failed() const override { return link_->state == State::Failed; }

  private:
    const int rate_;
    std::shared_ptr<Link> link_ = std::make_shared<Link>();
};

} // namespace

std::unique_ptr<AudioOutput> openDefaultAudioOutput(int sampleRate) {
    if (sampleRate <= 0) return nullptr;
    return std::make_unique<PulseOutput>(sampleRate);
}

bool waitForAudioOutputs(double seconds) {
    Threads& t = threads();
    std::unique_lock lock(t.m);
    return t.ended.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return t.live == 0; });
}

} // namespace snihoviia
