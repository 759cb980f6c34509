#include "FakeAudio.h"

#include "fireplace/FireWav.h"
#include "fireplace/Fireplace.h"
#include "fireplace/LoopPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace snihoviia;
using namespace snihoviia::test;

namespace {

constexpr int rate = 44100;
constexpr std::int16_t level = 16383; // the test loop's left channel, 0.5 of full scale

// One second of a constant left channel, so every pulled sample shows the gain.
std::vector<std::uint8_t> constantLoop() {
    std::vector<float> l(rate, 0.5f), r(rate, -0.25f);
    return encodeWav(l.data(), r.data(), rate, rate);
}

template <typename Pred> bool waitFor(Pred pred, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class FireplaceStates : public ::testing::Test {
  protected:
    void SetUp() override { fire = std::make_unique<Fireplace>(services()); }

    void TearDown() override {
        releaseRendering();
        waitForRenders();
        fire.reset();
        QCoreApplication::processEvents();
    }

    FireplaceServices services() {
        FireplaceServices s;
        s.renderLoop = [this] {
            ++renders;
            std::unique_lock lock(gateMutex);
            gate.wait(lock, [this] { return !held; });
            auto wav = constantLoop();
            ++rendered;
            return wav;
        };
        s.openOutput = [this](int) -> std::unique_ptr<AudioOutput> {
            if (!outputAvailable) return nullptr;
            return std::make_unique<FakeOutput>(sink);
        };
        s.timers = clock;
        return s;
    }

    void holdRendering() {
        std::lock_guard lock(gateMutex);
        held = true;
    }
    void releaseRendering() {
        {
            std::lock_guard lock(gateMutex);
            held = false;
        }
        gate.notify_all();
    }
    // The jobs never touch the fixture after they return.
    void waitForRenders() {
        while (rendered < renders)
            QThread::msleep(1);
    }
    bool waitForLoop() {
        return waitFor([this] { return !fire->preparing(); });
    }

    // Lets `seconds` pass in 10 ms steps: the sink pulls what it would play, then
    // the clock moves on. Returns the gain heard in each pulled frame.
    std::vector<float> play(double seconds) {
        std::vector<float> gains;
        std::int16_t buf[2 * 441];
        for (int step = 0; step < std::lround(seconds * 100); ++step) {
            if (sink->active) {
                sink->source->read(buf, 441);
                for (int i = 0; i < 441; ++i)
                    gains.push_back(float(buf[2 * i]) / level);
            }
            clock->advance(0.01);
        }
        return gains;
    }
    float gain() const { return sink->source ? sink->source->gain() : 0.0f; }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeOutput::Log> sink = std::make_shared<FakeOutput::Log>();
    std::atomic<int> renders{0}, rendered{0};
    std::mutex gateMutex;
    std::condition_variable gate;
    bool held = false;
    bool outputAvailable = true;
    std::unique_ptr<Fireplace> fire;
};

constexpr float eps = 2.0f / level; // one step of the test loop's level, in gain

} // namespace

TEST_F(FireplaceStates, OnThenOffBeforeRenderingEndsStaysSilentUntilTheNextStart) {
    holdRendering();
    fire->setOn(true, 60);
    EXPECT_TRUE(fire->preparing());
    EXPECT_TRUE(fire->wanted());
    EXPECT_FALSE(fire->running());
    fire->setOn(false, 60);
    EXPECT_TRUE(fire->preparing());
    EXPECT_FALSE(fire->wanted());
    releaseRendering();
    ASSERT_TRUE(waitForLoop());

    ASSERT_NE(fire->player(), nullptr);
    EXPECT_FALSE(fire->running());
    EXPECT_EQ(sink->starts, 0) << "nothing was ever heard";
    EXPECT_TRUE(play(2).empty());

    fire->setOn(true, 60);
    EXPECT_TRUE(fire->running());
    EXPECT_EQ(sink->starts, 1);
    const auto gains = play(1);
    EXPECT_EQ(renders, 1) << "the loop is rendered once";
    // A linear 0.8 s glide from 0 to 0.36, sample by sample.
    for (int i : {0, 8820, 17640, 26460})
        EXPECT_NEAR(gains[i], 0.36f * (i + 1) / 35280, eps) << i;
    EXPECT_NEAR(gains[35279], 0.36f, eps);
    EXPECT_NEAR(gains.back(), 0.36f, eps);
}

TEST_F(FireplaceStates, SecondStartWhileRenderingDoesNotRenderAgain) {
    holdRendering();
    fire->setOn(true, 60);
    fire->setOn(true, 60);
    releaseRendering();
    ASSERT_TRUE(waitForLoop());
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(fire->running());
    EXPECT_EQ(sink->starts, 1);
    fire->setOn(true, 60);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(sink->starts, 1);
}

TEST_F(FireplaceStates, OffAndOnWithinTheDelayDipsWithoutPausing) {
    fire->setOn(true, 60);
    ASSERT_TRUE(waitForLoop());
    play(1);
    fire->setOn(false, 60);
    EXPECT_TRUE(fire->running()) << "still playing during the fade-out";
    const auto down = play(0.3);
    EXPECT_NEAR(down.back(), 0.36f * (1 - 0.3f / 0.5f), eps);
    fire->setOn(true, 60);
    const auto up = play(1.5);
    EXPECT_EQ(sink->closes, 0);
    EXPECT_TRUE(fire->running());
    EXPECT_GT(*std::min_element(up.begin(), up.end()), 0.14f) << "fades up from where it was";
    EXPECT_NEAR(up.back(), 0.36f, eps);
    EXPECT_EQ(clock->pending(), 0u) << "the pause was cancelled, not just outlived";
}

// A second stop during the fade-out must not restart the fade: the pause, due 0.6 s
// after the first stop, would then cut the sound off at an audible level.
TEST_F(FireplaceStates, TwoStopsPauseOnceInSilenceAndStayPaused) {
    fire->setOn(true, 60);
    ASSERT_TRUE(waitForLoop());
    play(1);
    fire->setOn(false, 60);
    play(0.3);
    fire->setOn(false, 60);
    const auto tail = play(0.3); // the pause falls 0.6 s after the first stop
    EXPECT_FALSE(fire->running());
    EXPECT_EQ(sink->closes, 1);
    EXPECT_NEAR(tail.back(), 0.0f, eps) << "paused only once silent";
    const auto at = sink->source->position();
    EXPECT_TRUE(play(1).empty());
    EXPECT_EQ(sink->closes, 1);
    EXPECT_FALSE(fire->running());
    EXPECT_EQ(clock->pending(), 0u);

    // Resumes at the same position on a fresh output, fading in from silence.
    fire->setOn(true, 60);
    EXPECT_EQ(sink->starts, 2);
    EXPECT_EQ(sink->source->position(), at);
    EXPECT_NEAR(play(0.01).front(), 0.0f, eps);
}

TEST_F(FireplaceStates, StopAfterRestartCannotBePausedByTheOldTask) {
    fire->setOn(true, 60);
    ASSERT_TRUE(waitForLoop());
    play(1);
    fire->setOn(false, 60);
    play(0.2);
    fire->setOn(true, 60);
    play(0.2);
    fire->setOn(false, 60); // pause due 0.6 s from now, not 0.2 s
    play(0.3);
    EXPECT_TRUE(fire->running());
    play(0.31);
    EXPECT_FALSE(fire->running());
}

TEST_F(FireplaceStates, VolumeWhileOffWaitsForTheNextStart) {
    fire->setOn(true, 60);
    ASSERT_TRUE(waitForLoop());
    play(1);
    fire->setOn(false, 60);
    play(1);
    ASSERT_FALSE(fire->running());
    const float before = gain();
    fire->setVolume(30);
    EXPECT_FLOAT_EQ(fire->volume(), 0.09f);
    EXPECT_EQ(gain(), before);
    EXPECT_EQ(sink->starts, 1) << "the paused player was not started";
    EXPECT_TRUE(play(1).empty());

    fire->setOn(true, 30);
    EXPECT_NEAR(play(1).back(), 0.09f, eps);
    // While playing, a change glides in 0.15 s.
    fire->setVolume(100);
    const auto g = play(0.2);
    EXPECT_NEAR(g[3307], 0.09f + 0.91f * 0.5f, 0.01f);
    EXPECT_NEAR(g[6614], 1.0f, eps);
}

TEST_F(FireplaceStates, VolumeIsClampedAndSquared) {
    struct Case {
        const char* name;
        double setting;
        float gain;
    };
    const Case cases[] = {
        {"above the range", 150, 1.0f},
        {"full", 100, 1.0f},
        {"default", 60, 0.36f},
        {"half", 50, 0.25f},
        {"off", 0, 0.0f},
        {"below the range", -5, 0.0f},
        {"not a number", NAN, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Fireplace::mappedVolume(c.setting), c.gain) << c.name;
    EXPECT_FLOAT_EQ(fire->volume(), 0.36f) << "a new fireplace holds the default";

    fire->setOn(true, 150);
    ASSERT_TRUE(waitForLoop());
    EXPECT_NEAR(play(1).back(), 1.0f, eps);
    fire->setOn(true, -5);
    const auto g = play(1);
    EXPECT_NEAR(g.back(), 0.0f, eps);
    EXPECT_TRUE(fire->running());
}

TEST_F(FireplaceStates, RunningInEachState) {
    EXPECT_FALSE(fire->running()) << "idle";
    holdRendering();
    fire->setOn(true, 60);
    EXPECT_FALSE(fire->running()) << "rendering";
    releaseRendering();
    ASSERT_TRUE(waitForLoop());
    EXPECT_TRUE(fire->running()) << "playing";
    play(1);
    fire->setOn(false, 60);
    EXPECT_TRUE(fire->running()) << "fading out";
    play(0.59);
    EXPECT_TRUE(fire->running()) << "faded out, pause not yet due";
    EXPECT_NEAR(gain(), 0.0f, 1e-6f);
    play(0.02);
    EXPECT_FALSE(fire->running()) << "paused";
}

TEST_F(FireplaceStates, FailedPlayerCreationReturnsToIdle) {
    outputAvailable = false;
    fire->setOn(true, 60);
    ASSERT_TRUE(waitForLoop());
    EXPECT_EQ(fire->player(), nullptr);
    EXPECT_FALSE(fire->running());
    fire->setOn(false, 60);
    play(1);

    outputAvailable = true;
    fire->setOn(true, 60);
    EXPECT_TRUE(fire->preparing()) << "the next start renders again";
    ASSERT_TRUE(waitForLoop());
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(fire->running());
}

TEST_F(FireplaceStates, DestroyedWhileRenderingIgnoresTheResult) {
    holdRendering();
    fire->setOn(true, 60);
    fire.reset();
    releaseRendering();
    waitForRenders();
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(sink->starts, 0);
}

// The audio server goes away under the playing fire and comes back a few seconds later:
// the loss is noticed, a fresh output is tried every second, and the fire fades in
// again from silence where the loop had got to. A toggle off and on after a loss starts
// a fresh output at once.
TEST_F(FireplaceStates, LostOutputIsNoticedAndReplacedOnceTheServerIsBack) {
    fire->setOn(true, 60);
    ASSERT_TRUE(waitForLoop());
    play(1);
    EXPECT_EQ(clock->pending(), 0u) << "nothing is polled while the output is fine";
    sink->fail();
    ASSERT_TRUE(waitFor([&] { return clock->pending() == 1; }, 2000)) << "the loss went unnoticed";
    EXPECT_FALSE(fire->running());
    EXPECT_TRUE(fire->wanted());

    outputAvailable = false; // the server is not back yet
    play(3.5);
    EXPECT_EQ(sink->starts, 1);
    EXPECT_FALSE(fire->running());

    outputAvailable = true;
    const auto at = sink->source->position();
    const auto heard = play(1.0); // only what the fresh output pulled
    EXPECT_EQ(sink->starts, 2) << "no fresh output within a second of the server's return";
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(heard.front(), 0.0f, eps) << "fades in from silence";
    EXPECT_TRUE(fire->running());
    EXPECT_EQ(sink->closes, 1) << "the lost output was let go";
    EXPECT_NEAR(play(1).back(), 0.36f, eps);
    EXPECT_GT(sink->source->position(), at) << "goes on from where it was";
    EXPECT_EQ(clock->pending(), 0u);

    // Lost again; off and on: the player is let go at once and the start opens a fresh one.
    sink->fail();
    ASSERT_TRUE(waitFor([&] { return clock->pending() == 1; }, 2000));
    fire->setOn(false, 60);
    EXPECT_EQ(clock->pending(), 0u) << "no retries while the sound is off";
    fire->setOn(true, 60);
    EXPECT_EQ(sink->starts, 3);
    EXPECT_TRUE(fire->running());
    EXPECT_NEAR(play(1).back(), 0.36f, eps);
}

TEST(LoopSource, WrapsFromTheLastFrameToTheFirst) {
    std::vector<float> l(100), r(100);
    for (int i = 0; i < 100; ++i)
        l[i] = r[i] = float(i) / 1000;
    LoopSource src(*decodeWav(encodeWav(l.data(), r.data(), 100, rate)));
    src.setGain(1);
    std::int16_t out[2 * 250];
    src.read(out, 150);
    src.read(out + 300, 100);
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(out[2 * i], wavSample(l[i % 100])) << i;
    EXPECT_EQ(src.position(), 50);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// An audio server that takes the connection and never answers (a stopped one): the
// fire is silent, toggling it lets each unanswered output go instead of piling up
// waits, and once the server answers the fire fades in from silence.
TEST_F(FireplaceStates, AServerThatNeverAnswersCostsASilentFireOnly) {
    sink->answers = false;
    fire->setOn(true, 60);
    ASSERT_TRUE(waitForLoop());
    EXPECT_EQ(sink->starts, 1);
    EXPECT_FALSE(fire->running());
    EXPECT_FALSE(fire->player()->lostOutput()) << "still connecting is not lost";
    EXPECT_TRUE(play(1).empty());

    fire->setOn(true, 60); // a second start waits for the same connection
    fire->setVolume(80);
    EXPECT_EQ(sink->starts, 1);
    fire->setOn(false, 60); // nothing heard, nothing to fade: let go at once
    EXPECT_EQ(sink->closes, 1);
    EXPECT_EQ(clock->pending(), 0u);
    fire->setOn(true, 60);
    EXPECT_EQ(sink->starts, 2);
    EXPECT_EQ(clock->pending(), 0u) << "no retries while an output connects";

    sink->answer();
    EXPECT_TRUE(fire->running());
    const auto heard = play(1.0);
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(heard.front(), 0.0f, eps) << "fades in from silence";
    EXPECT_NEAR(heard.back(), 0.36f, eps);
}
