/*
 * Follows flakes through their life: how many are wanted, what is drawn at random for each, how
 * they spawn, wrap, retire, get reused or land, and finally their two pictures and the fast sine.
 * Most tests place flakes by hand in a seeded scene, step it and look at the flakes or at the snow
 * on a ledge. The scene's regular count covers ordinary flakes only, debris being left out, and it
 * is kept apart from the flake list, so a test that clears the list must reset the count too.
 * Heights run downwards from the top of the screen.
 */
#include "SceneFixture.h"

#include "scene/FastSin.h"
#include "scene/Flake.h"

#include <numeric>

using namespace snihoviia;
using namespace snihoviia::test;

TEST(Flakes, TargetCountFollowsTheClampedArea) {
    struct Case {
        const char* name;
        double w, h, rate;
        int64_t count;
    };
    // The count is 520 × rate / 100 × area / 1 300 000, the area factor held within 0.6 and 2. For
    // 1440 × 900 at 50 that is 260 × 0.997 = 259.2, so 259; for 800 × 600 the factor 0.37 becomes
    // 0.6 and gives 156. An absurd rate stops at 2080, twice the largest menu count.
    const Case cases[] = {
        {"1440x900 at 50", 1440, 900, 50, 259},      {"1440x900 at 100", 1440, 900, 100, 518},
        {"5K clamps to 2", 5120, 2880, 50, 520},     {"800x600 clamps to 0.6", 800, 600, 50, 156},
        {"rate 0", 1440, 900, 0, 0},                  {"largest menu count", 5120, 2880, 100, 1040},
        {"absurd rate is capped", 5120, 2880, 1e308, 2080},
    };
    for (const auto& c : cases) {
        Scenario sim({c.w, c.h}, 1, 1, 0, quietSettings);
        EXPECT_EQ(sim.scene->targetCount(c.rate), c.count) << c.name;
    }
}

TEST(Flakes, ConfigureDrawsTheDocumentedRanges) {
    Scenario sim({1440, 900}, 1, 7, 0, quietSettings);
    int crystals = 0, nears = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        Flake f;
        // With true the flake starts 6 to 30 points above the top, with false anywhere on the
        // screen; alternating covers both.
        sim.scene->configure(f, i % 2 == 0);
        ASSERT_EQ(f.near, f.z > 0.42);
        ASSERT_DOUBLE_EQ(f.b, 0.55 + 2.1 * f.z * f.z);
        if (i % 2 == 0) {
            ASSERT_GE(f.y, -30);
            ASSERT_LE(f.y, -6);
        } else {
            ASSERT_GE(f.y, 0);
            ASSERT_LE(f.y, 900);
        }
        ASSERT_GE(f.vy, (24 + 60 * f.z) * 0.8);
        ASSERT_LE(f.vy, (24 + 60 * f.z) * 1.2);
        ASSERT_GE(f.fr, 0.6);
        ASSERT_LE(f.fr, 2.0);
        ASSERT_TRUE(!f.crystal || f.z > 0.86);
        ASSERT_EQ(f.node->texture, f.crystal ? crystalTexture() : dotTexture());
        ASSERT_EQ(f.node->alpha, f.near ? 0.94 : 0.62);
        ASSERT_EQ(f.drawn, -1);
        crystals += f.crystal;
        nears += f.near;
    }
    // An even spread of depth over 0 to 1 puts 1 − 0.42 = 0.58 of the flakes near. Crystals need a
    // depth above 0.86, so they come from 14 % of the flakes, and 0.105 is three quarters of
    // those. With 20000 draws the tolerances are over four standard deviations wide.
    EXPECT_NEAR(nears / double(n), 0.58, 0.02);
    EXPECT_NEAR(crystals / double(n), 0.105, 0.01);
}

TEST(Flakes, SpawnRampPerFrame) {
    // 259 wanted at 1/60 s: ceil(259 / 60 / 2.5) = 2 a frame; 5 wanted: 1 a frame.
    struct Case {
        double rate;
        int64_t perFrame;
    };
    for (const Case c : {Case{50, 2}, Case{50.0 * 5 / 259, 1}}) {
        Scenario sim({1440, 900}, 1, 1, 0, quietSettings);
        sim.step(); // the first frame's step is the clamped 0.05 s
        // Snow goes on only after that first frame, since a step of 0.05 s would spawn ⌈259 × 0.05
        // / 2.5⌉ = 6 flakes instead of 2.
        sim.settings.setRate(c.rate);
        sim.settings.setEnabled(true);
        sim.step();
        EXPECT_EQ(sim.scene->regular, c.perFrame) << c.rate;
        sim.step();
        EXPECT_EQ(sim.scene->regular, 2 * c.perFrame) << c.rate;
    }
}

TEST(Flakes, InitialFillIsImmediateAndSpreadOverTheScreen) {
    Scenario sim({1440, 900}, 1, 3, 0, [](Settings& s) { s.setRate(100); });
    const SnowScene& sc = *sim.scene;
    ASSERT_EQ(sc.regular, 518); // 520 × 1440 × 900 / 1 300 000, rounded
    EXPECT_EQ(sc.flakes.size(), size_t(sc.regular));
    EXPECT_EQ(sc.flakeLayer.children().size(), sc.flakes.size());
    // Anywhere on the screen, not above it: each quarter of the height and of the
    // width holds about a quarter of the flakes.
    int rows[4] = {}, cols[4] = {};
    for (const auto& f : sc.flakes) {
        ASSERT_GE(f.y, 0);
        ASSERT_LE(f.y, 900);
        ASSERT_GE(f.x, 0);
        ASSERT_LE(f.x, 1440);
        // A flake at exactly y 900 would give index 4, hence the limit of 3; the columns need the
        // same at x 1440.
        ++rows[std::min(3, int(f.y / 225))];
        ++cols[std::min(3, int(f.x / 360))];
    }
    for (int i = 0; i < 4; ++i) {
        // An even share is 129.5 flakes; the bounds are 77.7 and 181.3.
        EXPECT_GT(rows[i], 518 * 0.15) << "rows " << i;
        EXPECT_LT(rows[i], 518 * 0.35) << "rows " << i;
        EXPECT_GT(cols[i], 518 * 0.15) << "columns " << i;
        EXPECT_LT(cols[i], 518 * 0.35) << "columns " << i;
    }
}

TEST(Flakes, DebrisFallsThroughLedgesDuringItsGrace) {
    // Made 7 points above the drift, debris falls 90 to 180 points a second: it crosses
    // the drift's line and leaves the bottom within 0.25 s, before its 0.5 s of grace end.
    struct Case {
        const char* name;
        double grace;
        bool lands;
    };
    for (const Case c : {Case{"fresh debris", -1, false}, Case{"grace over", 0, true}}) {
        Scenario sim({1200, 900}, 1, 2, 0, [](Settings& s) {
            // Snow is on at rate 0: no other flakes join in, and what lands does not melt before
            // it is measured.
            quietSettings(s);
            s.setEnabled(true);
            s.setRate(0);
            s.setWind(0);
        });
        SnowScene& sc = *sim.scene;
        sim.step();
        for (int i = 0; i < 20; ++i) sc.addDebris(300 + 30 * i, 893);
        // A negative grace leaves the 0.5 s that addDebris gives.
        if (c.grace >= 0)
            for (auto& f : sc.flakes) f.grace = c.grace;
        sim.run(40);
        EXPECT_TRUE(sc.flakes.empty()) << c.name;
        EXPECT_EQ(maxOf(sc.surfById.at(0)->h) > 0, c.lands) << c.name;
    }
}

TEST(Flakes, DebrisLandsOnALowerLedge) {
    Scenario sim({1200, 900}, 1, 4, 0, [](Settings& s) {
        quietSettings(s);
        s.setEnabled(true);
        s.setRate(0);
        s.setWind(0);
    });
    SnowScene& sc = *sim.scene;
    // The upper window closes with a full pile; the lower one spans it.
    syncWindows(sim, {ScriptedWindowSource::window(5, 300, 200, 600, 250),
                      ScriptedWindowSource::window(6, 100, 600, 1000, 200)});
    sc.debugFill();
    Surface& lower = *sc.surfById.at(6);
    // The fill covered this ledge as well; emptying it makes its later snow the work of the
    // falling pieces alone.
    std::fill(lower.h.begin(), lower.h.end(), 0.0);
    // Leaving window 5 out of the list closes it, and its pile turns into debris. Its 600 points
    // hold 200 columns of 3 points, so more than 150 pieces are expected.
    syncWindows(sim, {ScriptedWindowSource::window(6, 100, 600, 1000, 200)});
    size_t made = 0;
    for (const auto& f : sc.flakes) made += f.debris;
    ASSERT_GT(made, 150u);
    sim.run(600); // 700 points at 90 points a second or more
    ASSERT_TRUE(sc.flakes.empty()) << "all landed or left";
    // Each flake that lands adds at least 0.15 × 3.1 points; the ledge catches 80 % of
    // those that cross it, the drift the rest.
    const double lowerAfter = std::accumulate(lower.h.begin(), lower.h.end(), 0.0);
    // For 200 pieces this asks for 200 × 0.5 × 0.465 = 46.5 points; the factor 0.5 is slack below
    // the 80 % that are caught.
    EXPECT_GT(lowerAfter, static_cast<double>(made) * 0.5 * 0.15 * 3.1);
    // Averages the column centres weighted by their snow. The closed window spanned x 300 to 900,
    // so the result should lie around 600.
    double weighted = 0;
    for (size_t c = 0; c < lower.h.size(); ++c)
        weighted += lower.h[c] * (lower.x0 + (static_cast<double>(c) + 0.5) * lower.cw);
    const double centre = weighted / lowerAfter;
    EXPECT_GT(centre, 500);
    EXPECT_LT(centre, 700) << "under the pile that fell";
}

TEST(Flakes, WrapSidewaysAndRetireBelowTheBottom) {
    Scenario sim({1440, 900}, 1, 1, 0, [](Settings& s) {
        quietSettings(s);
        s.setWind(0);
    });
    SnowScene& sc = *sim.scene;
    sim.step(); // first frame: ledges built
    struct Case {
        const char* name;
        double x, y;
        double wantX;
        bool retired; // snow is off, so a retired flake is removed
    };
    // Both wraps equal a shift by the width plus 24: −12.5 + 1464 = 1451.5. The flake thus
    // reappears beyond the opposite edge, not in plain view.
    const Case cases[] = {
        {"left wrap", -12.5, 100, 1440 + 11.5, false},
        {"right wrap", 1440 + 12.5, 100, -11.5, false},
        {"exactly H + 12 stays", 700, 912, 700, false},
        {"past H + 12 retires", 700, 912.01, 0, true},
    };
    for (const auto& c : cases) {
        sc.flakes.clear();
        sc.regular = 0;
        // With no wind, sway or fall, the position after the step shows the wrap alone. The
        // reference is not used after the step, which may remove the flake.
        Flake& f = stillFlake(sc, c.x, c.y);
        f.vy = 0;
        sim.step();
        if (c.retired) {
            EXPECT_TRUE(sc.flakes.empty()) << c.name;
        } else {
            ASSERT_EQ(sc.flakes.size(), 1u) << c.name;
            EXPECT_NEAR(sc.flakes[0].x, c.wantX, 1e-9) << c.name;
        }
    }
}

TEST(Flakes, RetiredFlakesAreReusedOnlyWhileWanted) {
    Scenario sim({1440, 900}, 1, 1, 0, quietSettings);
    SnowScene& sc = *sim.scene;
    sim.step();
    sim.settings.setEnabled(true);
    sim.settings.setRate(1); // target 8 on this screen
    const int64_t target = sc.targetCount(1);
    for (int i = 0; i < 12; ++i) stillFlake(sc, 100 + i, 880);
    for (int i = 0; i < 3; ++i) sc.addDebris(300, 880);
    ASSERT_EQ(sc.regular, 12);
    // Nothing leaves the screen yet: none is removed in mid-air.
    sim.step();
    EXPECT_EQ(sc.regular, 12);
    // 930 is past the retiring line at 912. Flakes up to the target go back above the top; the
    // surplus and the debris are removed.
    for (auto& f : sc.flakes) f.y = 930; // all leave the bottom on the next frame
    sim.step();
    EXPECT_EQ(sc.regular, target);
    int debris = 0;
    for (const auto& f : sc.flakes) debris += f.debris;
    EXPECT_EQ(debris, 0) << "debris is never reused";
    for (const auto& f : sc.flakes) EXPECT_LT(f.y, 0) << "reused flakes start above the screen";
}

TEST(Flakes, FarFlakesNeverLand) {
    Scenario sim({1440, 900}, 1, 5);
    SnowScene& sc = *sim.scene;
    sc.flakes.clear();
    sc.regular = 0;
    sim.step();
    // A depth of 0.42 is the last that still counts as far. Flakes that the snowfall adds start
    // above the top and cannot reach the bottom in these 120 frames, so only the placed ones could
    // build a drift.
    for (int i = 0; i < 200; ++i) stillFlake(sc, 5 + i * 7, 880, 0.42);
    sim.run(120);
    const Surface& drift = *sc.surfById.at(0);
    EXPECT_EQ(maxOf(drift.h), 0.0);
}

TEST(Flakes, DebrisHasItsOwnCharacter) {
    Scenario sim({1440, 900}, 1, 9, 0, quietSettings);
    for (int i = 0; i < 500; ++i) sim.scene->addDebris(200, 300);
    for (const auto& f : sim.scene->flakes) {
        ASSERT_TRUE(f.debris && f.near && !f.crystal);
        ASSERT_EQ(f.x, 200);
        ASSERT_EQ(f.y, 300);
        ASSERT_GE(f.z, 0.7);
        ASSERT_GE(f.b, 0.7);
        ASSERT_LE(f.b, 1.8);
        ASSERT_GE(f.vy, 90);
        ASSERT_LE(f.vy, 180);
        ASSERT_EQ(f.grace, 0.5);
        ASSERT_EQ(f.node->texture, dotTexture());
        ASSERT_EQ(f.node->parent(), &sim.scene->flakeLayer);
    }
    // Debris stays out of the count that is held against the target.
    EXPECT_EQ(sim.scene->regular, 0);
}

TEST(FlakeTextures, DotAndCrystalPixels) {
    const QImage dot = drawDotImage();
    ASSERT_EQ(dot.size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(dot.pixel(24, 24)), 255);
    // Taking half of the 48 pixels as the radius, the core ends at 0.62 × 24 = 14.9: 13 pixels out
    // is still solid, 21 out lies in the fading rim.
    EXPECT_GE(qAlpha(dot.pixel(24 + 13, 24)), 250) << "solid core to 62 % of the radius";
    EXPECT_LT(qAlpha(dot.pixel(24 + 21, 24)), 120);
    EXPECT_EQ(qAlpha(dot.pixel(0, 0)), 0) << "corners stay clear";
    EXPECT_EQ(qAlpha(dot.pixel(47, 47)), 0);

    const QImage crystal = drawCrystalImage();
    ASSERT_EQ(crystal.size(), QSize(128, 128));
    EXPECT_EQ(qAlpha(crystal.pixel(64, 64)), 255);
    // Arm 0 runs along the vertical axis; its tip is 54 from the centre.
    EXPECT_EQ(qAlpha(crystal.pixel(64, 64 - 50)), 255);
    EXPECT_EQ(qAlpha(crystal.pixel(64, 64 + 50)), 255);
    // Between two arms (30° off the axis, far out) there is nothing.
    EXPECT_EQ(qAlpha(crystal.pixel(64 + 25, 64 - 45)), 0);
    EXPECT_EQ(qAlpha(crystal.pixel(2, 2)), 0);
}

TEST(Flakes, FastSinMatchesTheLibrary) {
    for (double x = -2e5; x < 2e5; x += 0.37) ASSERT_NEAR(fastSin(x), std::sin(x), 1e-7) << x;
    // The last value checks that many whole turns can be taken off a large argument without losing
    // the phase.
    for (double x : {0.0, M_PI / 2, -M_PI / 2, M_PI, 1e9 + 0.5}) EXPECT_NEAR(fastSin(x), std::sin(x), 1e-7);
}
