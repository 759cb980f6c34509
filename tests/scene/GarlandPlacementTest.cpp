/*
 * Follows a window's garland from its due time to the picture on screen, and through moves,
 * covering, mode changes and the loss of its window or scene. A new or changed ledge gets a due
 * time; the frame that reaches it starts a drawing on the thread pool and raises pendingDraws; the
 * result returns through the event loop and is hung on the ledge or dropped. Virtual time does not
 * move a drawing along, so the tests call settle() to deliver results before the step that should
 * show them.
 */
#include "SceneFixture.h"
#include "harness/Windows.h"

#include <QElapsedTimer>

using namespace snihoviia;
using namespace snihoviia::test;

namespace {

// No snow, garland lights and fir on: only the garlands change.
struct GarlandFixture {
    Scenario sim{{1920, 1080}, 2, 1, 0, [](Settings& s) { s.setEnabled(false); }};
    GarlandFixture() { sim.step(); } // the garland mode is settled before any window shows
    SnowScene& sc() { return *sim.scene; }
    Surface& ledge(uint32_t id) { return *sc().surfById.at(id); }
    // Steps whole frames for `seconds` of virtual time, delivering finished drawings.
    void runFor(double seconds) {
        const double end = sim.t + seconds;
        while (sim.t < end) {
            // Delivering before each step keeps the real time a drawing takes out of the virtual
            // time. The wake afterwards matters because an idle scene may pause, and the loop
            // still has to run to its end.
            EXPECT_TRUE(sim.settle());
            sim.step();
            sim.wakeIfNeeded();
        }
    }
};

} // namespace

TEST(GarlandPlacement, NewWindowGetsItsGarlandAfterTheSettlingDelay) {
    GarlandFixture f;
    syncWindows(f.sim, {win(4, 100, 300, 800, 400)});
    Surface& s = f.ledge(4);
    const double due = s.garlandDue;
    EXPECT_NEAR(due, f.sc().nowT + 0.35, 1e-9);
    EXPECT_TRUE(s.lights.hidden);
    f.runFor(0.30);
    EXPECT_TRUE(s.lights.hidden) << "not before 0.35 s";
    f.runFor(0.10);
    // The drawing may have started in the very last frame of the run, so it is delivered and given
    // one more frame to appear.
    ASSERT_TRUE(f.sim.settle());
    f.sim.step();
    EXPECT_EQ(f.sc().pendingDraws, 0);
    EXPECT_FALSE(s.lights.hidden);
    EXPECT_TRUE(s.lights.hasActions()) << "fading in";
    EXPECT_LT(s.lights.alpha, 0.5);
    ASSERT_TRUE(s.lights.texture);
    // At 2 pixels per point, 800 points make 1600 pixels, and the height of 27.6 points makes
    // 55.2, rounded up to 56.
    EXPECT_EQ(s.lights.texture->image().size(), QSize(1600, 56));
    EXPECT_EQ(s.lights.size, QSizeF(800, 27.6));
    // Sprites are placed upwards from the bottom of the screen, windows downwards from the top: y
    // = 1080 − 300 = 780.
    EXPECT_EQ(s.lights.position, QPointF(100, 1080 - 300));
    f.runFor(0.35);
    EXPECT_FALSE(s.lights.hasActions());
    EXPECT_DOUBLE_EQ(s.lights.alpha, 1);
    EXPECT_FALSE(f.sc().surfById.at(0)->lights.texture) << "the drift never gets one";
    EXPECT_TRUE(f.sc().debugSummary().contains(" garlands=1 "));
}

TEST(GarlandPlacement, MovingFadesOutThenReturnsAfterRest) {
    GarlandFixture f;
    syncWindows(f.sim, {win(4, 100, 300, 800, 400)});
    f.runFor(1.0);
    Surface& s = f.ledge(4);
    ASSERT_DOUBLE_EQ(s.lights.alpha, 1);
    syncWindows(f.sim, {win(4, 160, 320, 800, 400)});
    f.runFor(0.1);
    EXPECT_DOUBLE_EQ(s.lights.alpha, 0) << "gone within 0.08 s";
    // Together with the 0.1 s before, this passes the 0.35 s of rest after which the garland is
    // drawn anew; the 0.4 s further down leave time for the fade.
    f.runFor(0.5);
    ASSERT_TRUE(f.sim.settle());
    f.runFor(0.4);
    EXPECT_DOUBLE_EQ(s.lights.alpha, 1);
    EXPECT_EQ(s.lights.position, QPointF(160, 1080 - 320));
}

TEST(GarlandPlacement, CoveringHidesAtOnceThenReplacesWithoutAFade) {
    GarlandFixture f;
    syncWindows(f.sim, {win(4, 100, 300, 800, 400)});
    f.runFor(1.0);
    Surface& s = f.ledge(4);
    const auto before = s.lights.texture;
    // Window 9 comes first in the list and so lies in front. It spans x 300 to 500 and y 200 to
    // 500, which cuts the top edge of window 4 at y 300 without moving that window.
    syncWindows(f.sim, {win(9, 300, 200, 200, 300), win(4, 100, 300, 800, 400)});
    EXPECT_TRUE(s.lights.hidden) << "the old garland would hang over the window in front";
    EXPECT_FALSE(s.lights.hasActions()) << "only the runs changed: no fade";
    f.runFor(0.5);
    ASSERT_TRUE(f.sim.settle());
    f.sim.step();
    EXPECT_NE(s.lights.texture, before);
    EXPECT_FALSE(s.lights.hidden);
    EXPECT_DOUBLE_EQ(s.lights.alpha, 1);
    EXPECT_FALSE(s.lights.hasActions());
    // The covered part of the picture is bare.
    const QImage& img = s.lights.texture->image();
    int covered = 0;
    // The picture starts at the window's left edge with 2 pixels per point, so pixel column 600 is
    // x = 100 + 300 = 400, the middle of window 9.
    for (int y = 0; y < img.height(); ++y) covered += qAlpha(img.pixel(2 * 300, y));
    EXPECT_EQ(covered, 0);
}

TEST(GarlandPlacement, SwitchingBothOffHidesAtOnceAndBackOnFadesIn) {
    GarlandFixture f;
    syncWindows(f.sim, {win(4, 100, 300, 800, 400), win(5, 1000, 500, 700, 400)});
    f.runFor(1.0);
    // Both switches have to be off, since either one alone still calls for a garland.
    f.sim.settings.setGarlands(false);
    f.sim.settings.setFir(false);
    f.sim.step();
    EXPECT_TRUE(f.sc().garlandLayer.hidden);
    EXPECT_TRUE(f.ledge(4).lights.hidden);
    EXPECT_TRUE(f.ledge(5).lights.hidden);
    f.sim.settings.setFir(true);
    f.sim.step();
    EXPECT_FALSE(f.sc().garlandLayer.hidden);
    // Unlike a new window, a ledge does not wait 0.35 s here: a single step starts both drawings.
    EXPECT_EQ(f.sc().pendingDraws, 2) << "every window's garland is redrawn at once";
    ASSERT_TRUE(f.sim.settle());
    f.sim.step();
    // The garlands were hidden, so they fade in, whereas a visible one is swapped at full strength
    // when only the mode changes.
    EXPECT_TRUE(f.ledge(4).lights.hasActions());
    EXPECT_FALSE(f.ledge(4).lights.hidden);
}

TEST(GarlandPlacement, ModeChangeReplacesInPlace) {
    GarlandFixture f;
    f.sim.settings.setFir(false);
    syncWindows(f.sim, {win(4, 100, 300, 800, 400)});
    f.runFor(1.0);
    Surface& s = f.ledge(4);
    const auto lightsOnly = s.lights.texture;
    // Both switches change between two frames, so the scene goes straight from lights to fir and
    // never sees a frame with both off, which would hide the garland.
    f.sim.settings.setGarlands(false);
    f.sim.settings.setFir(true);
    f.sim.wakeIfNeeded(); // the scene may have paused with its garland hung
    f.sim.step();
    ASSERT_TRUE(f.sim.settle());
    f.sim.step();
    EXPECT_NE(s.lights.texture, lightsOnly);
    EXPECT_DOUBLE_EQ(s.lights.alpha, 1) << "replaced, not faded";
}

TEST(GarlandPlacement, ShortRunsShowNothing) {
    GarlandFixture f;
    // Only 30 points of the top edge are uncovered.
    syncWindows(f.sim, {win(9, 130, 200, 900, 300), win(4, 100, 300, 800, 400)});
    // This is well past the 0.35 s delay, so a hidden garland means that the run is too short and
    // not that it is still to come.
    f.runFor(1.0);
    ASSERT_TRUE(f.sim.settle());
    f.sim.step();
    EXPECT_TRUE(f.ledge(4).lights.hidden);
    EXPECT_EQ(f.sc().pendingDraws, 0);
}

TEST(GarlandPlacement, StaleResultsAreDroppedAndTheCountReturnsToZero) {
    GarlandFixture f;
    syncWindows(f.sim, {win(4, 100, 300, 800, 400)});
    // Half a frame ahead, so the next step is sure to reach it.
    Surface& s = f.ledge(4);
    // Make the drawing start, then move the window before its result is delivered.
    s.garlandDue = f.sim.t + 1.0 / 120;
    f.sim.step();
    ASSERT_EQ(f.sc().pendingDraws, 1);
    // This waits for the drawing itself but handles no events, so the finished result stays
    // undelivered while the window moves.
    QThreadPool::globalInstance()->waitForDone();
    // The next frame sees the move before the finished picture is delivered.
    f.sim.setWindows({win(4, 400, 300, 800, 400)});
    f.sim.t += 0.1; // past the fast polling interval
    f.sim.source.clock = f.sim.t;
    f.sim.tracker.wake();
    f.sim.source.clock = f.sim.t;
    f.sim.view.step(f.sim.t);
    // Makes sure that the frame has seen the move before the old result is let in.
    ASSERT_EQ(s.x0, 400);
    ASSERT_TRUE(f.sim.settle());
    // A dropped result must still lower the count, or the scene would go on reporting a drawing
    // and stay busy.
    EXPECT_EQ(f.sc().pendingDraws, 0);
    EXPECT_TRUE(s.lights.hidden) << "the old picture never shows";
}

TEST(GarlandPlacement, ResultForAVanishedLedgeOrSceneIsHarmless) {
    {
        GarlandFixture f;
        syncWindows(f.sim, {win(4, 100, 300, 800, 400)});
        f.sc().surfById.at(4)->garlandDue = f.sim.t + 1.0 / 120;
        f.sim.step();
        ASSERT_EQ(f.sc().pendingDraws, 1);
        syncWindows(f.sim, {});
        // The counter is shared by all scenes of the process, so it is compared with an earlier
        // reading and not with 0.
        const int64_t orphans = SnowScene::orphanedGarlands();
        ASSERT_TRUE(f.sim.settle());
        EXPECT_EQ(f.sc().pendingDraws, 0);
        // Only a result whose whole scene is gone counts as an orphan; one whose ledge vanished
        // does not.
        EXPECT_EQ(SnowScene::orphanedGarlands(), orphans) << "its scene is still there";
    }
    {
        // Held by pointer so that the scene can be destroyed at a chosen moment.
        auto f = std::make_unique<GarlandFixture>();
        syncWindows(f->sim, {win(4, 100, 300, 800, 400)});
        f->sc().surfById.at(4)->garlandDue = f->sim.t + 1.0 / 120;
        f->sim.step();
        ASSERT_EQ(f->sc().pendingDraws, 1);
        const int64_t orphans = SnowScene::orphanedGarlands();
        f.reset(); // the scene goes while its drawing is in flight
        // The result comes back and is dropped without touching the scene (which the
        // sanitizer build would report as a use after free).
        QElapsedTimer clock;
        clock.start();
        // There is no scene left to settle, so the loop waits in real time, handling events to let
        // the result arrive, and gives up after 10 s.
        while (SnowScene::orphanedGarlands() == orphans && clock.elapsed() < 10000) {
            QThreadPool::globalInstance()->waitForDone(5);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(SnowScene::orphanedGarlands(), orphans + 1);
    }
}

TEST(GarlandPlacement, VeryWideLedgesDrawAtOnePixelPerPoint) {
    struct Case {
        double width;
        int pixels;
    };
    // Up to 4000 points the picture has 2 pixels per point, 8000 in all; one point more drops it
    // to 1 pixel per point, so 4001. The sprite keeps its width in points either way.
    for (const Case c : {Case{4000, 8000}, Case{4001, 4001}}) {
        Scenario sim({4200, 1080}, 2, 1, 0, [](Settings& s) { s.setEnabled(false); });
        syncWindows(sim, {win(4, 100, 300, c.width, 400)});
        // 40 frames outlast the 0.35 s delay and leave time for the result to be hung.
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(sim.settle());
            sim.step();
        }
        const Surface& s = *sim.scene->surfById.at(4);
        ASSERT_TRUE(s.lights.texture) << c.width;
        EXPECT_EQ(s.lights.texture->image().width(), c.pixels) << c.width;
        EXPECT_EQ(s.lights.size.width(), c.width);
    }
}
