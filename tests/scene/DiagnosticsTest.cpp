/*
 * Pins the exact text of the scene's one-line debug summary: counters, busy reason, screen size
 * and the highest snow on each kind of ledge. The tests bring a scene into a known state, partly
 * by stepping it and partly by writing straight into its ledges, then compare the line. Ledge 0 is
 * the drift at the bottom, a window's ledge goes by the window's id, and both need a first step
 * before they can be looked up.
 */
#include "SceneFixture.h"

#include <QRegularExpression>

using namespace snihoviia;
using namespace snihoviia::test;

TEST(Diagnostics, FreshSceneLine) {
    // Nothing is stepped, so frames and ledges are still 0; the flakes are there because building
    // the scene already fills the screen.
    Scenario sim({1440, 900}, 1, 1);
    // 0.55 × 520 × (1440 × 900 / 1 300 000) = 285.1 flakes fill the screen at once.
    EXPECT_EQ(sim.scene->debugSummary().toStdString(),
              "frames=0 pileDraws=0 windowReads=0 idlePauses=0 busyBecause=snow on "
              "size=1440x900 flakes=285 ledges=0 windows=0 garlands=0 "
              "driftOnWindows=0.0 driftAtBottom=0.0 driftOnDocks=0.0");
}

TEST(Diagnostics, NumbersRoundAsTheCLibraryDoes) {
    // Exact binary ties round to even, as printf does: 1200.5 → 1200, 0.25 → 0.2,
    // 2.25 → 2.2; values just off a tie (0.35 is 0.34999…) round to the nearer side.
    struct Case {
        const char* name;
        double width, windowPeak, driftPeak;
        const char* expected;
    };
    const Case cases[] = {
        {"ties", 1200.5, 2.25, 0.25, "size=1200x900 flakes=0 ledges=2 windows=1 garlands=0 "
                                     "driftOnWindows=2.2 driftAtBottom=0.2 driftOnDocks=0.0"},
        {"ties up to even", 1201.5, 0.75, 0.125, "size=1202x900 flakes=0 ledges=2 windows=1 "
                                                "garlands=0 driftOnWindows=0.8 driftAtBottom=0.1 driftOnDocks=0.0"},
        {"near ties", 1199.4999, 0.35, 0.45, "size=1199x900 flakes=0 ledges=2 windows=1 "
                                            "garlands=0 driftOnWindows=0.3 driftAtBottom=0.5 driftOnDocks=0.0"},
    };
    for (const auto& c : cases) {
        // The height of 900.5 is a tie in each case and prints as 900. Rate 0 keeps flakes=0 while
        // snow stays on, which fixes the busy reason.
        Scenario sim({c.width, 900.5}, 1, 1, 0, [](Settings& s) {
            quietSettings(s);
            s.setEnabled(true);
            s.setRate(0);
        });
        sim.setWindows({ScriptedWindowSource::window(4, 100, 300, 600, 300)});
        sim.step();
        SnowScene& sc = *sim.scene;
        ASSERT_EQ(sc.surfaces.size(), 2u) << c.name;
        // One raised column is enough, as the line shows the peak. 0.125 is no tie at one decimal:
        // it lies nearer to 0.1 than to 0.2.
        sc.surfById.at(4)->h[50] = c.windowPeak;
        sc.surfById.at(0)->h[3] = c.driftPeak;
        EXPECT_EQ(sc.debugSummary().toStdString(),
                  std::string("frames=1 pileDraws=0 windowReads=1 idlePauses=0 busyBecause=snow on ") +
                      c.expected)
            << c.name;
    }
}

TEST(Diagnostics, IdleEvenWhileTheGarlandModeDiffers) {
    Scenario sim({1440, 900}, 1, 1, 0, quietSettings);
    sim.step();
    // No frame follows the switch, so the scene still has to act on it and needs frames, yet none
    // of the named reasons covers this and the line says idle.
    sim.settings.setGarlands(true);
    EXPECT_TRUE(sim.scene->needsFrames());
    EXPECT_TRUE(sim.scene->debugSummary().contains("busyBecause=idle "));
}

// Conditions are added from the weakest reason to the strongest and none is cleared, so each check
// shows that the new reason outranks those set before it. A step in between could clear some of
// them.
TEST(Diagnostics, BusyReasonsInOrder) {
    Scenario sim({1440, 900}, 1, 1, 0, quietSettings);
    SnowScene& sc = *sim.scene;
    sim.step();
    Surface& drift = *sc.surfById.at(0);
    drift.h[2] = 1;
    EXPECT_TRUE(sc.debugSummary().contains("busyBecause=drift melting "));
    drift.lights.fadeIn(1);
    EXPECT_TRUE(sc.debugSummary().contains("busyBecause=garland fading "));
    drift.dirty = true;
    EXPECT_TRUE(sc.debugSummary().contains("busyBecause=drift dirty "));
    drift.garlandDue = 3;
    EXPECT_TRUE(sc.debugSummary().contains("busyBecause=garland due "));
    sc.trackerGen = -1;
    EXPECT_TRUE(sc.debugSummary().contains("busyBecause=windows changed "));
    sc.pendingDraws = 2;
    EXPECT_TRUE(sc.debugSummary().contains("busyBecause=drawing garland "));
    sc.addDebris(5, 5);
    EXPECT_TRUE(sc.debugSummary().contains("busyBecause=flakes left "));
    sim.settings.setEnabled(true);
    EXPECT_TRUE(sc.debugSummary().contains("busyBecause=snow on "));
}

TEST(Diagnostics, FillReachesCapacityAndCountsWindows) {
    Scenario sim({1200, 900}, 1, 1, 0, quietSettings);
    SnowScene& sc = *sim.scene;
    sim.settings.setFir(true);
    // Window 5 counts as a window but gets no ledge: windows=2, while ledges=2 stands for the
    // drift and window 4.
    sim.setWindows({ScriptedWindowSource::window(4, 100, 300, 600, 300),
                    ScriptedWindowSource::window(5, 100, 300, 60, 30)});
    sim.step();
    sc.debugFill();
    const Surface& drift = *sc.surfById.at(0);
    const Surface& win = *sc.surfById.at(4);
    EXPECT_EQ(drift.h, drift.cap);
    EXPECT_EQ(win.h, win.cap);
    const double driftTop = maxOf(drift.cap);
    EXPECT_GE(driftTop, 0.72 * 26);
    EXPECT_LE(driftTop, 26);
    const QString line = sc.debugSummary();
    auto shown = [&line](const char* key) {
        // A missing field gives -1, which fails the comparisons below; their 0.05 is the most that
        // printing one decimal can shift a value.
        const auto m = QRegularExpression(QStringLiteral(" %1=(\\d+\\.\\d)( |$)").arg(key)).match(line);
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    EXPECT_NEAR(shown("driftAtBottom"), driftTop, 0.05) << line.toStdString();
    EXPECT_NEAR(shown("driftOnWindows"), maxOf(win.cap), 0.05) << line.toStdString();
    EXPECT_TRUE(line.contains(" ledges=2 windows=2 garlands=0 ")) << line.toStdString();
    EXPECT_TRUE(line.contains(" windowReads=1 "));
}
