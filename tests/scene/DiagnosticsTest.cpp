#include "SceneFixture.h"

using namespace snihoviia;
using namespace snihoviia::testing;

TEST(Diagnostics, FreshSceneLine) {
    Scenario sim({1440, 900}, 1, 1);
    const int64_t flakes = sim.scene->regular;
    EXPECT_EQ(sim.scene->debugSummary(),
              QString::asprintf("frames=0 pileDraws=0 windowReads=0 idlePauses=0 busyBecause=snow on "
                                "size=1440x900 flakes=%lld ledges=0 windows=0 garlands=0 "
                                "driftOnWindows=0.0 driftAtBottom=0.0",
                                static_cast<long long>(flakes)));
}

TEST(Diagnostics, IdleEvenWhileTheGarlandModeDiffers) {
    Scenario sim({1440, 900}, 1, 1, 0, quietSettings);
    sim.step();
    sim.settings.setGarlands(true);
    EXPECT_TRUE(sim.scene->needsFrames());
    EXPECT_TRUE(sim.scene->debugSummary().contains("busyBecause=idle "));
}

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
    EXPECT_TRUE(line.contains(QString::asprintf("driftAtBottom=%.1f", driftTop))) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::asprintf("driftOnWindows=%.1f", maxOf(win.cap))));
    EXPECT_TRUE(line.contains(" ledges=2 windows=2 garlands=0 ")) << line.toStdString();
    EXPECT_TRUE(line.contains(" windowReads=1 "));
}
