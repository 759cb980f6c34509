// The overlays' wake timer on the offscreen screen: when it reads the window list and
// when it brings a paused view back.
#include "x11/Overlay.h"
#include "windows/ScriptedWindowSource.h"
#include "windows/WindowTracker.h"
#include "scene/SnowScene.h"
#include "settings/Settings.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace snihoviia::testing {
namespace {

// Counts the polls of its tracker: the tracker asks for the button on every one.
struct CountingSource : ScriptedWindowSource {
    int polls = 0;
    bool leftButtonDown() override {
        ++polls;
        return false;
    }
    double uptime() override { return monotonicNow(); }
};

// An overlay with its own tracker whose scene has nothing to do.
struct Watched {
    CountingSource source;
    WindowTracker tracker{&source, -1};
    std::unique_ptr<Overlay> overlay;
    Watched(Settings& settings, QRect frame) {
        overlay = std::make_unique<Overlay>(QGuiApplication::primaryScreen(), settings, tracker, frame);
        SnowScene& sc = *overlay->scene();
        sc.garlandMode = 2; // fir alone, as the settings say
        sc.trackerGen = tracker.generation();
    }
    bool paused() const { return overlay->view()->isPaused(); }
};

// Fir on and nothing else: the window list is watched, nothing falls.
struct OverlayWake : ::testing::Test {
    Settings settings;
    OverlayWake() {
        settings.setEnabled(false);
        settings.setGarlands(false);
        settings.setFir(true);
    }
};

TEST_F(OverlayWake, TicksPollOnlyForAnAllowedPausedView) {
    Watched idle(settings, QRect(0, 0, 800, 600));
    idle.overlay->setAllowed(true);
    idle.overlay->view()->setPaused(true);
    Watched hidden(settings, QRect(0, 0, 800, 600)); // never allowed
    // Allowed and running. Its scene is too small to do anything in its frames, so any
    // poll would be the timer's.
    Watched running(settings, QRect(0, 0, 10, 10));
    running.overlay->setAllowed(true);
    ASSERT_FALSE(running.paused());

    ASSERT_TRUE(QTest::qWaitFor([&] { return idle.source.polls >= 4; }, 15000))
        << "the timer ticks every 0.25 s";
    EXPECT_TRUE(idle.paused()) << "nothing changed, so it stays asleep";
    EXPECT_EQ(hidden.source.polls, 0) << "not allowed: never polls";
    EXPECT_TRUE(hidden.paused());
    EXPECT_EQ(running.source.polls, 0) << "a running view polls in its own frames";
    EXPECT_FALSE(running.paused());
}

TEST_F(OverlayWake, APausedViewWakesWhenTheWindowsChange) {
    Watched w(settings, QRect(0, 0, 800, 600));
    w.overlay->setAllowed(true);
    w.overlay->view()->setPaused(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.source.polls >= 2; }, 15000));
    ASSERT_TRUE(w.paused());
    w.source.list = std::vector<RawWindow>{ScriptedWindowSource::window(5, 100, 200, 400, 300)};
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.paused(); }, 15000));
    EXPECT_EQ(w.tracker.generation(), 1);
}

} // namespace
} // namespace snihoviia::testing
