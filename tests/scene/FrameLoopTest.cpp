// The frame loop's phases on a hand-driven clock: motion, drawing sizes, melting,
// the smoothing and redraw periods, the spawn ramp and the shed of covered columns.
// Expected numbers are worked out by hand from the formulas, not by the scene's code.
#include "SceneFixture.h"

using namespace snihoviia;
using namespace snihoviia::test;

namespace {

// A still scene whose clock the test sets frame by frame.
struct Clocked {
    Scenario sim;
    double t;
    explicit Clocked(QSizeF size, const std::function<void(Settings&)>& prepare = quietSettings)
        : sim(size, 1, 1, 0, prepare), t(sim.t) {
        frame(0.05); // builds the ledges
    }
    SnowScene& sc() { return *sim.scene; }
    void frame(double dt) {
        t += dt;
        sim.source.clock = t;
        sim.view.step(t);
    }
};

} // namespace

TEST(FrameLoop, FlakesMoveWithTheGustTheirDepthAndTheSpeedFactor) {
    // 1500 points wide: fs 1.25. A flake without sway at (700, 100) with vy 50, one
    // frame of 0.02 s ending at t:
    //   dx = (0.9 z + 0.35) × wind / 100 × 240 × fs × (1 + 0.35 sin 0.5t + 0.2 sin(1.31t + 1.7)) × dt
    //   dy = fs × vy × (0.85 + 0.004 rate + 0.004 |wind|, or 1 for debris) × dt
    struct Case {
        const char* name;
        double wind, rate, z, t;
        bool debris;
        double dx, dy;
    };
    const Case cases[] = {
        {"far flake, light wind", 50, 40, 0, 2.0, false, 1.165200974, 1.5125},
        {"near flake, wind from the right", -50, 40, 1, 2.0, false, -4.161432049, 1.5125},
        {"middle depth, storm, later", 100, 100, 0.5, 10.0, false, 3.945729203, 2.0625},
        {"debris ignores the speed factor", 100, 100, 0.5, 10.0, true, 3.945729203, 1.25},
        {"calm", 0, 0, 0.7, 2.0, false, 0, 1.0625},
    };
    for (const auto& c : cases) {
        Clocked k({1500, 900}, [&c](Settings& s) {
            quietSettings(s);
            s.setWind(c.wind);
            s.setRate(c.rate);
        });
        k.t = c.t - 0.02 - 0.05;
        k.frame(0.05);
        Flake& f = stillFlake(k.sc(), 700, 100, c.z);
        f.vy = 50;
        f.debris = c.debris;
        f.grace = 1; // no landing test
        k.frame(0.02);
        ASSERT_EQ(k.sc().flakes.size(), 1u) << c.name;
        EXPECT_NEAR(k.sc().flakes[0].x - 700, c.dx, 1e-8) << c.name;
        EXPECT_NEAR(k.sc().flakes[0].y - 100, c.dy, 1e-8) << c.name;
    }
}

TEST(FrameLoop, SpritesAreSizedByTheSizeSettingAndTheKindOfFlake) {
    // size = b × (size / 100 × 1.2 + 0.55) × fs × (4.2 for a crystal, 2.5 for a dot), fs 1.25.
    struct Case {
        double size, b;
        bool crystal;
        double side;
    };
    for (const Case c : {Case{70, 1.3, false, 5.646875}, Case{70, 1.3, true, 9.48675},
                         Case{0, 2.0, false, 3.4375}, Case{100, 0.8, true, 7.35}}) {
        Clocked k({1500, 900}, [&c](Settings& s) {
            quietSettings(s);
            s.setSize(c.size);
        });
        Flake& f = stillFlake(k.sc(), 700, 100);
        f.b = c.b;
        f.crystal = c.crystal;
        f.rot = 0.75;
        f.vr = 0;
        k.frame(0.02);
        const Sprite& sp = *k.sc().flakes[0].node;
        EXPECT_NEAR(sp.size.width(), c.side, 1e-9) << c.size << (c.crystal ? " crystal" : " dot");
        EXPECT_NEAR(sp.size.height(), c.side, 1e-9);
        EXPECT_NEAR(sp.position.y(), 900 - k.sc().flakes[0].y, 1e-9) << "placed at H − y";
        EXPECT_EQ(sp.zRotation, c.crystal ? 0.75 : 0) << "only crystals turn";
    }
}

TEST(FrameLoop, OnlyTheSwitchedOffKindOfLedgeMelts) {
    // One frame of 0.05 s melts a 10-point column to 10 × (1 − 3 × 0.05) = 8.5.
    struct Case {
        const char* name;
        bool enabled, pileWindows, pileBottom;
        double window, drift;
    };
    const Case cases[] = {
        {"window piles off", true, false, true, 8.5, 10},
        {"bottom drift off", true, true, false, 10, 8.5},
        {"both on", true, true, true, 10, 10},
        {"snow off", false, true, true, 8.5, 8.5},
    };
    for (const auto& c : cases) {
        Clocked k({1200, 900}, [&c](Settings& s) {
            quietSettings(s);
            s.setGarlands(true); // the window list is read whatever the pile switches say
            s.setEnabled(c.enabled);
            s.setRate(0);
            s.setPileWindows(c.pileWindows);
            s.setPileBottom(c.pileBottom);
        });
        RecordingPlacer placer;
        k.sc().setGarlandPlacer(&placer);
        k.sim.setWindows({ScriptedWindowSource::window(4, 100, 300, 600, 300)});
        k.frame(0.5); // the tracker reads again
        ASSERT_EQ(k.sc().surfaces.size(), 2u) << c.name;
        Surface& win = *k.sc().surfById.at(4);
        Surface& drift = *k.sc().surfById.at(0);
        ASSERT_GE(win.cap[100], 10);
        win.h[100] = 10;
        drift.h[200] = 10;
        k.sc().smoothT = 0;
        k.frame(0.05);
        EXPECT_NEAR(win.h[100], c.window, 1e-12) << c.name;
        EXPECT_NEAR(drift.h[200], c.drift, 1e-12) << c.name;
    }
}

TEST(FrameLoop, SmoothingRunsOnceMoreThanAQuarterSecondHasPassed) {
    // Frames of 0.03 s: 8 make 0.24 s, the 9th 0.27 s.
    Clocked k({1200, 900}, [](Settings& s) {
        quietSettings(s);
        s.setEnabled(true);
        s.setRate(0);
    });
    Surface& drift = *k.sc().surfById.at(0);
    drift.h[200] = 4;
    k.sc().smoothT = 0;
    for (int i = 1; i <= 8; ++i) {
        k.frame(0.03);
        ASSERT_EQ(drift.h[200], 4) << "frame " << i;
    }
    k.frame(0.03);
    EXPECT_EQ(drift.h[199], 1);
    EXPECT_EQ(drift.h[200], 2);
    EXPECT_EQ(drift.h[201], 1);
    for (int i = 1; i <= 8; ++i) k.frame(0.03);
    EXPECT_EQ(drift.h[200], 2) << "and starts counting again";
    k.frame(0.03);
    EXPECT_EQ(drift.h[200], 1.5); // (1 + 2 × 2 + 1) / 4
}

TEST(FrameLoop, PilesAreRedrawnOnceMoreThanEightTenthsOfASecondHasPassed) {
    // Frames of 0.03 s: 26 make 0.78 s, the 27th 0.81 s.
    Clocked k({1200, 900}, [](Settings& s) {
        quietSettings(s);
        s.setEnabled(true);
        s.setRate(0);
    });
    Surface& drift = *k.sc().surfById.at(0);
    k.sc().shapeT = 0;
    const int64_t before = k.sc().pileDraws;
    for (int i = 1; i <= 26; ++i) {
        drift.h[200] = 4;
        drift.dirty = true;
        k.frame(0.03);
        ASSERT_EQ(k.sc().pileDraws, before) << "frame " << i;
    }
    k.frame(0.03);
    EXPECT_EQ(k.sc().pileDraws, before + 1);
    EXPECT_FALSE(drift.node.hidden);
}

TEST(FrameLoop, SpawnRampFollowsTheStep) {
    // 259 flakes wanted on 1440 × 900 at rate 50: ⌈259 × dt / 2.5⌉ a frame.
    struct Case {
        const char* name;
        double gap;
        int64_t spawned;
    };
    for (const Case c : {Case{"0.05 s", 0.05, 6}, Case{"a 3 s stall steps 0.05 s", 3, 6},
                         Case{"0.02 s", 0.02, 3}, Case{"1/60 s", 1.0 / 60, 2}}) {
        Clocked k({1440, 900});
        k.sim.settings.setEnabled(true);
        k.sim.settings.setRate(50);
        ASSERT_EQ(k.sc().targetCount(50), 259);
        k.frame(c.gap);
        EXPECT_EQ(k.sc().regular, c.spawned) << c.name;
        // Above the top, less the one step they already fell.
        for (const auto& f : k.sc().flakes) EXPECT_LT(f.y, 1) << c.name;
    }
}

TEST(FrameLoop, ADueGarlandShedsCoveredSnowThatSmoothingHasNotCleared) {
    Clocked k({1200, 900}, [](Settings& s) {
        quietSettings(s);
        s.setGarlands(true);
        s.setEnabled(true); // so that the piles do not melt
        s.setRate(0);
        s.setWind(0);
    });
    RecordingPlacer placer;
    k.sc().setGarlandPlacer(&placer);
    k.sim.setWindows({ScriptedWindowSource::window(7, 100, 200, 600, 300)});
    k.frame(0.5);
    for (int i = 0; i < 10; ++i) k.frame(0.05); // its first garland falls due
    Surface& s = *k.sc().surfById.at(7);
    k.sc().debugFill();
    // Another window in front of the middle: same geometry, so nothing is shed yet.
    k.sim.setWindows({ScriptedWindowSource::window(9, 300, 150, 200, 300),
                      ScriptedWindowSource::window(7, 100, 200, 600, 300)});
    k.sc().smoothT = -10; // no smoothing pass in this test
    k.frame(0.5);
    ASSERT_EQ(k.sc().trackerGen, k.sim.tracker.generation());
    // Columns 66 … 133 lie (partly) behind it, from x 298 to 502; 65 and 134 end the
    // open stretches beside it, so they hold nothing either.
    for (size_t c : {65, 66, 133, 134}) ASSERT_EQ(s.cap[c], 0) << c;
    ASSERT_GT(s.cap[64], 0);
    ASSERT_GT(s.cap[135], 0);
    double covered = 0;
    for (size_t c = 65; c <= 134; ++c) covered += s.h[c];
    ASSERT_GT(covered, 100) << "kept until the garland falls due";
    ASSERT_NEAR(s.garlandDue, k.t + 0.35, 1e-9);
    auto placedSeven = [&placer] { return std::count(placer.keys.begin(), placer.keys.end(), 7u); };
    const auto placed = placedSeven();

    k.frame(0.3);
    EXPECT_GT(s.h[100], 0) << "not due yet";
    k.frame(0.1);
    EXPECT_EQ(placedSeven(), placed + 1);
    for (size_t c = 65; c <= 134; ++c) EXPECT_EQ(s.h[c], 0) << "column " << c;
    EXPECT_GT(s.h[40], 5) << "open columns keep their snow";
    EXPECT_GT(s.h[160], 5);
    int debris = 0;
    for (const auto& f : k.sc().flakes) {
        if (!f.debris) continue;
        ++debris;
        // Column centres from 100 + 65.5 × 3 to 100 + 134.5 × 3, give or take the sway.
        EXPECT_GE(f.x, 296.5 - 1);
        EXPECT_LE(f.x, 503.5 + 1);
    }
    EXPECT_GE(debris, 50) << "covered columns of 4.55 points or more each give one";
}
