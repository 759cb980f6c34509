/*
 * Drives a whole snow scene frame by frame and checks its frame loop: feature scale, resizing, the
 * measured time step, idle pausing, garland mode changes and extreme settings. A Scenario ties
 * settings, view, window tracker and scene together; sim.step() runs one frame, and a paused view
 * no longer updates the scene. Tests write scene fields such as pendingDraws and trackerGen
 * directly to reach a state, then step or ask needsFrames(). Tests that need an idle scene start
 * from quietSettings.
 */
#include "SceneFixture.h"

using namespace snihoviia;
using namespace snihoviia::test;

// The four results fit width / 1200 held between 0.9 and 1.6: 1440 gives 1.2, while 800 (0.67) is
// raised to 0.9 and 2880 (2.4) is cut to 1.6.
TEST(Scene, FeatureScaleFollowsTheWidth) {
    struct Case {
        double w;
        double fs;
    };
    for (const Case c : {Case{800, 0.9}, Case{1200, 1.0}, Case{1440, 1.2}, Case{2880, 1.6}}) {
        Scenario sim({c.w, 900}, 1, 1, 0, quietSettings);
        EXPECT_DOUBLE_EQ(sim.scene->fs, c.fs) << c.w;
    }
}

TEST(Scene, ResizeScalesFlakePositionsAndRebuildsLedges) {
    Scenario sim({1440, 900}, 1, 1);
    SnowScene& sc = *sim.scene;
    sim.step();
    ASSERT_EQ(sc.trackerGen, sc.tracker().generation());
    std::vector<std::pair<double, double>> before;
    for (const auto& f : sc.flakes) before.emplace_back(f.x, f.y);
    const size_t count = sc.flakes.size();
    // Doubling the width doubles each x, while y stays because the height is unchanged. The
    // positions were copied first, since setSize rewrites the flakes in place.
    sc.setSize({2880, 900});
    EXPECT_DOUBLE_EQ(sc.fs, 1.6);
    ASSERT_EQ(sc.flakes.size(), count) << "the count is left to the frame loop";
    for (size_t i = 0; i < count; ++i) {
        EXPECT_DOUBLE_EQ(sc.flakes[i].x, before[i].first * 2);
        EXPECT_DOUBLE_EQ(sc.flakes[i].y, before[i].second);
    }
    // −1 matches no tracker generation, so the next step syncs the ledges again and the drift
    // reaches the new right edge.
    EXPECT_EQ(sc.trackerGen, -1);
    sim.step();
    EXPECT_EQ(sc.surfById.at(0)->x1, 2880);
}

TEST(Scene, TinySizesAreInert) {
    Scenario sim({10, 900}, 1, 1);
    sim.run(5);
    EXPECT_EQ(sim.scene->frames, 0);
    EXPECT_TRUE(sim.scene->flakes.empty());
    // This call fills the scene by itself: no step follows it before the flakes are counted.
    sim.scene->setSize({1440, 900});
    EXPECT_EQ(sim.scene->regular, sim.scene->targetCount(55)) << "first usable size fills";
}

TEST(Scene, FirstFrameRebuildsLedgesWithoutPolling) {
    Scenario sim({1440, 900}, 1, 1, 0, [](Settings& s) {
        quietSettings(s);
        s.setEnabled(true);
        s.setPileWindows(false);
    });
    // With window piles and garlands off nothing needs window positions, so the first step must
    // build the drift without a tracker read.
    ASSERT_FALSE(SnowScene::watchesWindows(sim.settings));
    sim.step();
    EXPECT_EQ(sim.tracker.reads(), 0);
    ASSERT_EQ(sim.scene->surfaces.size(), 1u);
    EXPECT_TRUE(sim.scene->surfaces[0]->walled);
}

TEST(Scene, TimeStepIsMeasuredAndClamped) {
    // A flake falls fs × vy × speed × dt in a frame.
    struct Case {
        const char* name;
        double gap;
        double dt;
    };
    // A gap that is zero or negative falls back to 1/60 s, and a long one is cut to 0.05 s, so a
    // stall cannot throw flakes far. At a gap of 0.02 the flake falls 50 × 0.85 × 0.02 = 0.85
    // points.
    const Case cases[] = {
        {"same time", 0, 1.0 / 60}, {"earlier time", -1, 1.0 / 60}, {"normal", 0.02, 0.02},
        {"long stall", 3, 0.05},
    };
    for (const auto& c : cases) {
        Scenario sim({1200, 900}, 1, 1, 0, [](Settings& s) {
            quietSettings(s);
            s.setWind(0);
            s.setRate(0);
        });
        SnowScene& sc = *sim.scene;
        sim.step();
        // Without wind or snowfall this is the only flake, so it is flakes[0] and drops straight
        // down. The step before it gives update() an earlier time to measure from.
        Flake& f = stillFlake(sc, 600, 100);
        f.vy = 50;
        const double t = sim.t + c.gap;
        sc.update(t);
        const double speed = 0.85;
        EXPECT_NEAR(sc.flakes[0].y, 100 + 50 * speed * c.dt, 1e-9) << c.name;
    }
}

TEST(Scene, PausesAfterHalfASecondOfIdleFrames) {
    Scenario sim({1440, 900}, 1, 1, 0, quietSettings);
    SnowScene& sc = *sim.scene;
    sc.pendingDraws = 1; // busy for the first frame, whose step is the clamped 0.05 s
    sim.step();
    sc.pendingDraws = 0;
    int frame = 0;
    // The limit of 100 ends the loop if the view fails to pause.
    while (!sim.view.isPaused() && frame < 100) {
        sim.step();
        ++frame;
    }
    // Frames of 1/60 s: idle time first exceeds 0.5 s on the 30th or 31st frame,
    // depending on how the frame times round.
    EXPECT_GE(frame, 30);
    EXPECT_LE(frame, 31);
    EXPECT_EQ(sc.idlePauses, 1);
    EXPECT_EQ(sc.idleT, 0);
    sim.step();
    // The 1 is the busy first frame, which ran before the loop began to count.
    EXPECT_EQ(sc.frames, frame + 1) << "a paused view calls update no more";

    sim.settings.setEnabled(true);
    EXPECT_TRUE(sc.needsFrames());
    // A paused view runs no frame that could notice the changed setting, so the wake-up has to
    // come from outside the frame loop.
    sim.wakeIfNeeded();
    EXPECT_FALSE(sim.view.isPaused());
}

TEST(Scene, BusyFrameResetsIdleTime) {
    Scenario sim({1440, 900}, 1, 1, 0, quietSettings);
    SnowScene& sc = *sim.scene;
    // Twenty frames of about 1/60 s make roughly a third of a second: past the 0.2 checked here,
    // but short of the 0.5 s that would pause the view.
    for (int i = 0; i < 20; ++i) sim.step();
    EXPECT_GT(sc.idleT, 0.2);
    sc.addDebris(100, 100);
    sim.step();
    EXPECT_EQ(sc.idleT, 0);
}

TEST(Scene, NeedsFramesReasons) {
    Scenario sim({1440, 900}, 1, 1, 0, quietSettings);
    SnowScene& sc = *sim.scene;
    sim.step();
    ASSERT_FALSE(sc.needsFrames());
    struct Case {
        const char* name;
        std::function<void()> make, undo;
    };
    Surface& drift = *sc.surfById.at(0);
    // Each case sets one reason on an idle scene and takes it back. The check after undo shows
    // that this reason alone asked for frames, and hands the next case an idle scene again. No
    // frame runs in between, so the reference to the drift stays valid.
    const Case cases[] = {
        {"snow on", [&] { sim.settings.setEnabled(true); }, [&] { sim.settings.setEnabled(false); }},
        {"flakes", [&] { sc.addDebris(1, 1); }, [&] { sc.flakes.clear(); }},
        {"pending draw", [&] { sc.pendingDraws = 1; }, [&] { sc.pendingDraws = 0; }},
        {"windows changed", [&] { sc.trackerGen = -1; }, [&] { sc.trackerGen = sc.tracker().generation(); }},
        {"garland mode", [&] { sim.settings.setFir(true); }, [&] { sim.settings.setFir(false); }},
        {"garland due", [&] { drift.garlandDue = 5; }, [&] { drift.garlandDue = 0; }},
        {"dirty", [&] { drift.dirty = true; }, [&] { drift.dirty = false; }},
        {"fade", [&] { drift.lights.fadeOut(1); }, [&] { drift.lights.removeAllActions(); }},
        {"snow held", [&] { drift.h[3] = 0.01; }, [&] { drift.h[3] = 0; }},
    };
    for (const auto& c : cases) {
        c.make();
        EXPECT_TRUE(sc.needsFrames()) << c.name;
        c.undo();
        EXPECT_FALSE(sc.needsFrames()) << c.name;
    }
}

TEST(Scene, GarlandModeChangeMakesEveryWindowLedgeDue) {
    Scenario sim({1440, 900}, 1, 1, 0, quietSettings);
    SnowScene& sc = *sim.scene;
    RecordingPlacer placer;
    sc.setGarlandPlacer(&placer);
    sim.setWindows({ScriptedWindowSource::window(7, 100, 200, 500, 300),
                    ScriptedWindowSource::window(8, 700, 300, 500, 300)});
    sim.settings.setFir(true); // polls windows now
    sim.step();
    ASSERT_EQ(sc.surfaces.size(), 3u);
    // The sync made both due 0.35 s later, but the mode change makes them due now.
    EXPECT_EQ(placer.keys, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(sc.garlandMode, 2);
    EXPECT_EQ(sc.surfById.at(0)->garlandDue, 0) << "the drift never gets a garland";

    placer.keys.clear();
    // Leaving the garland mode makes the window ledges due once more, so the placer is asked for 7
    // and 8 again although the layer is hidden.
    sim.settings.setFir(false); // mode 0
    EXPECT_TRUE(sc.needsFrames());
    sim.step();
    EXPECT_TRUE(sc.garlandLayer.hidden);
    EXPECT_EQ(placer.keys, (std::vector<uint32_t>{7, 8}));
    sim.run(10); // the new ledges' 0.08 s fade-out ends
    EXPECT_FALSE(sc.needsFrames());
}

TEST(Scene, AbsurdSettingsStayBoundedThroughWholeFrames) {
    const double values[] = {NAN, INFINITY, -INFINITY, 1e308, -1e308};
    for (double v : values) {
        for (const char* key : {"rate", "wind", "size"}) {
            Scenario sim({1920, 1080}, 1, 11);
            sim.setWindows(demoWindows({1920, 1080}));
            // The value goes in as text, such as "nan" or "1e+308", and not through the typed
            // setters.
            sim.settings.assign(key, QString::number(v));
            // 240 frames give a bad value time to spread from the settings into flake positions,
            // sprite sizes and snow heights, all checked below.
            sim.run(240);
            SnowScene& sc = *sim.scene;
            EXPECT_LE(sc.regular, 2080) << key << "=" << v;
            for (const auto& f : sc.flakes) {
                ASSERT_TRUE(std::isfinite(f.x) && std::isfinite(f.y)) << key << "=" << v;
                ASSERT_TRUE(std::isfinite(f.node->size.width())) << key << "=" << v;
                ASSERT_GE(f.node->size.width(), 0) << key << "=" << v;
            }
            for (const Surface* s : sc.surfaces)
                for (double h : s->h) ASSERT_TRUE(std::isfinite(h) && h >= 0) << key << "=" << v;
        }
    }
}
