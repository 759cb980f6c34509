// When a paused overlay on the offscreen screen reads the window list (told of a
// change, or on its safety tick) and when it brings the view back.
#include "overlay/Overlay.h"
#include "x11/ScreenSpriteView.h"
#include "windows/ScriptedWindowSource.h"
#include "windows/WindowTracker.h"
#include "scene/SnowScene.h"
#include "settings/Settings.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace snihoviia::test {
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
        QScreen* screen = QGuiApplication::primaryScreen();
        overlay = std::make_unique<Overlay>(screen, settings, tracker, frame,
                                            ScreenSpriteView::overScreen(screen, frame));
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

TEST_F(OverlayWake, PollsOnlyForAnAllowedPausedView) {
    Watched idle(settings, QRect(0, 0, 800, 600));
    idle.overlay->setAllowed(true);
    idle.overlay->view()->setPaused(true);
    Watched hidden(settings, QRect(0, 0, 800, 600)); // never allowed
    // Allowed and running. Its scene is too small to do anything in its frames, so any
    // poll would be the overlay's.
    Watched running(settings, QRect(0, 0, 10, 10));
    running.overlay->setAllowed(true);
    ASSERT_FALSE(running.paused());

    // Told of a change: the paused view looks at once.
    for (Watched* w : {&idle, &hidden, &running}) w->overlay->recheck();
    EXPECT_EQ(idle.source.polls, 1);
    // Untold, the safety tick still looks every few seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle.source.polls >= 2; }, 15000))
        << "the safety tick comes every " << Overlay::safetyIntervalMs << " ms";
    EXPECT_TRUE(idle.paused()) << "nothing changed, so it stays asleep";
    EXPECT_EQ(hidden.source.polls, 0) << "not allowed: never polls";
    EXPECT_TRUE(hidden.paused());
    EXPECT_EQ(running.source.polls, 0) << "a running view polls in its own frames";
    EXPECT_FALSE(running.paused());
}

TEST_F(OverlayWake, APausedViewWakesWhenTheWindowsChange) {
    Watched told(settings, QRect(0, 0, 800, 600));
    Watched untold(settings, QRect(0, 0, 800, 600));
    for (Watched* w : {&told, &untold}) {
        w->overlay->setAllowed(true);
        w->overlay->view()->setPaused(true);
        w->overlay->recheck();
        ASSERT_TRUE(w->paused());
        w->source.list = std::vector<RawWindow>{ScriptedWindowSource::window(5, 100, 200, 400, 300)};
    }
    // Told (as the window source does on an event): read as soon as the tracker's fast
    // rate allows (it was read just now), well before any safety tick.
    told.tracker.wake();
    told.overlay->recheck();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.paused(); }, Overlay::safetyIntervalMs / 3));
    EXPECT_EQ(told.tracker.generation(), 1);
    // A change nobody told of is found by the safety tick.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !untold.paused(); }, 15000));
    EXPECT_EQ(untold.tracker.generation(), 1);
}

} // namespace
} // namespace snihoviia::test
