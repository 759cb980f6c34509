/*
 * Checks one ledge of snow on its own, without a scene or frames. A Surface is a row of columns,
 * each with a height h and a capacity cap; the profile methods set the capacities, tryCatch adds a
 * flake's snow, and smooth, melt and resample change the heights afterwards. Capacity bounds the
 * snow throughout, and dirty records that the heights changed. Random choices come from a seeded
 * SceneRandom, so the statistical tests repeat exactly.
 */
#include "SceneFixture.h"

using namespace snihoviia;
using namespace snihoviia::test;

namespace {

// Builds a ledge of 3-point columns at y 500 starting at x 0, with one capacity for all columns.
// The slope of 3.6 is 1.2 × the column width, as a scene sync sets it, and catchP 1 takes chance
// out of catching. The column count is read from the heights before they are moved into the
// surface.
std::unique_ptr<Surface> ledge(std::vector<double> heights, bool walled, double capacity = 50) {
    auto owned = std::make_unique<Surface>(walled ? 0 : 5);
    Surface& s = *owned;
    s.n = static_cast<int64_t>(heights.size());
    s.h = std::move(heights);
    s.cap.assign(s.h.size(), capacity);
    s.walled = walled;
    s.cw = 3;
    s.x0 = 0;
    s.x1 = 3.0 * static_cast<double>(s.n);
    s.y = 500;
    s.slope = 3.6;
    s.catchP = 1;
    return owned;
}

} // namespace

TEST(Surface, WaveStaysInRangeAndRepeatsEvery97Keys) {
    // Keys 0 and 97 must agree in all columns, as the wave repeats with the key; 12345 only serves
    // the range check.
    Surface a(0), b(97), c(12345);
    for (int64_t col = 0; col < 2000; ++col) {
        EXPECT_GE(c.wave(col), 0.72);
        EXPECT_LE(c.wave(col), 1.0);
        EXPECT_DOUBLE_EQ(a.wave(col), b.wave(col));
    }
}

TEST(Surface, ResampleNearestBelow) {
    struct Case {
        const char* name;
        std::vector<double> from;
        int64_t to;
        std::vector<double> want;
    };
    // New column i takes old column floor(i × old / new): halving 8 to 4 picks columns 0, 2, 4 and
    // 6, hence 1, 3, 5, 7. Capacities come back as zeros, so a profile must be set before the
    // ledge can hold snow again.
    const Case cases[] = {
        {"halve", {1, 2, 3, 4, 5, 6, 7, 8}, 4, {1, 3, 5, 7}},
        {"quadruple", {1, 2}, 8, {1, 1, 1, 1, 2, 2, 2, 2}},
        {"to nothing", {1, 2}, 0, {}},
        {"from nothing", {}, 3, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto sOwned = ledge(c.from, false);
    Surface& s = *sOwned;
        s.dirty = false;
        s.resample(c.to);
        EXPECT_EQ(s.h, c.want) << c.name;
        EXPECT_EQ(s.cap, std::vector<double>(c.want.size(), 0.0)) << c.name;
        EXPECT_EQ(s.n, c.to) << c.name;
        EXPECT_TRUE(s.dirty) << c.name;
    }
}

TEST(Surface, WindowProfileRoundsEveryVisibleStretch) {
    Surface s(3);
    s.n = 20;
    s.cw = 3;
    s.maxH = 20;
    s.windowProfile(std::vector<bool>(20, true), false);
    EXPECT_EQ(s.cap[0], 0);
    EXPECT_EQ(s.cap[19], 0);
    EXPECT_GT(s.cap[1], 0);
    // From the ninth column on, the full height: (9 − 0.5) × 3 − 3 = 22.5 ≥ 22.
    EXPECT_DOUBLE_EQ(s.cap[8], 20 * s.wave(8));
    EXPECT_LT(s.cap[7], 20 * s.wave(7));
    // The rounding rises faster than the wave can dip, so the capacities climb strictly towards
    // the full height.
    for (int c = 1; c < 8; ++c) EXPECT_LT(s.cap[c - 1], s.cap[c]);

    std::vector<bool> open(20, true);
    // One hidden column splits the row into 0–9 and 11–19, and both stretches round off at their
    // own ends.
    open[10] = false;
    s.windowProfile(open, false);
    EXPECT_EQ(s.cap[10], 0) << "hidden";
    EXPECT_EQ(s.cap[9], 0) << "end of the left stretch";
    EXPECT_EQ(s.cap[11], 0) << "start of the right stretch";

    s.windowProfile(std::vector<bool>(20, true), true);
    EXPECT_EQ(maxOf(s.cap), 0) << "at the top of the screen";
}

TEST(Surface, DriftProfileHasNoRoundedEnds) {
    Surface s(0);
    s.n = 10;
    s.cw = 3;
    s.maxH = 26;
    s.driftProfile();
    EXPECT_DOUBLE_EQ(s.cap[0], 26 * s.wave(0));
    EXPECT_DOUBLE_EQ(s.cap[9], 26 * s.wave(9));
}

TEST(Surface, LandingNeedsACrossingOfTheSnowLine) {
    SceneRandom rng(1);
    auto sOwned = ledge(std::vector<double>(40, 0), false);
    Surface& s = *sOwned;
    // Snow of 4 on a ledge at y 500 puts the snow line of column 20 at 496. The y arguments are
    // the flake's height before and after its move, and y grows downwards.
    s.h[20] = 4;
    const double x = 20 * 3 + 1;
    EXPECT_FALSE(s.tryCatch(x, 480, 495, 0.5, rng)) << "above the snow line still";
    EXPECT_TRUE(s.tryCatch(x, 490, 497, 0.5, rng)) << "crossed 496";
    EXPECT_FALSE(s.tryCatch(s.x1, 499, 501, 0.5, rng)) << "x1 belongs to no column";
    EXPECT_FALSE(s.tryCatch(-0.1, 499, 501, 0.5, rng));
}

TEST(Surface, FullColumnsLetFlakesThrough) {
    SceneRandom rng(1);
    auto sOwned = ledge(std::vector<double>(40, 2), false, 2);
    Surface& s = *sOwned;
    // The flake does cross the line at 498, but the column already holds its capacity of 2.
    EXPECT_FALSE(s.tryCatch(60, 495, 499, 0.5, rng));
    auto zOwned = ledge(std::vector<double>(40, 0), false, 0);
    Surface& z = *zOwned;
    EXPECT_FALSE(z.tryCatch(60, 495, 501, 0.5, rng)) << "no capacity";
}

TEST(Surface, CatchProbabilityOnWindowLedges) {
    SceneRandom rng(4);
    int kept = 0;
    for (int i = 0; i < 4000; ++i) {
        // A fresh ledge for each flake keeps earlier snow from raising the line or filling the
        // column.
        auto sOwned = ledge(std::vector<double>(40, 0), false);
    Surface& s = *sOwned;
        s.catchP = 0.8;
        kept += s.tryCatch(60, 499, 501, 0.1, rng);
    }
    EXPECT_NEAR(kept / 4000.0, 0.8, 0.03);
}

TEST(Surface, RollingOffAPeakGoesEitherWayOnce) {
    int left = 0, right = 0;
    SceneRandom rng(2);
    for (int i = 0; i < 400; ++i) {
        std::vector<double> hs(40, 0);
        hs[20] = 10;
        auto sOwned = ledge(hs, false);
    Surface& s = *sOwned;
        ASSERT_TRUE(s.tryCatch(20 * 3 + 1, 489, 491, 1.0, rng));
        // Only the column where the flake settles gets the full 1.0; its neighbours get 0.7. An
        // exact 1.0 at 19 or 21 therefore shows that it rolled one column and no further.
        if (s.h[19] == 1.0) ++left;
        else if (s.h[21] == 1.0) ++right;
        else FAIL() << "the flake must stay next to the peak";
    }
    EXPECT_GT(left, 150);
    EXPECT_GT(right, 150);
}

TEST(Surface, WallsNeverTakeAFlake) {
    SceneRandom rng(3);
    for (int i = 0; i < 50; ++i) {
        std::vector<double> hs(10, 0);
        hs[0] = 10;
        auto sOwned = ledge(hs, true);
    Surface& s = *sOwned;
        // Column 0 towers over column 1, but the wall closes the other side, so all fifty flakes
        // must move to column 1.
        ASSERT_TRUE(s.tryCatch(1, 489, 491, 1.0, rng));
        EXPECT_EQ(s.h[1], 1.0) << "moved away from the wall and stayed";
    }
}

TEST(Surface, OpenEndsLetSteepSnowRollOff) {
    SceneRandom rng(3);
    // Column 0 is an open end: the flake rolls off once its snow exceeds slope − 1.
    std::vector<double> hs(10, 0);
    hs[0] = 3;
    hs[1] = 9;
    auto sOwned = ledge(hs, false);
    Surface& s = *sOwned;
    // Column 0 holds 3, more than 3.6 − 1 = 2.6, and the 9 beside it blocks the way inwards. The
    // flake leaves over the open end, reported as not caught.
    EXPECT_FALSE(s.tryCatch(1, 496, 498, 1.0, rng));
}

TEST(Surface, DepositAmountAndSpread) {
    EXPECT_DOUBLE_EQ(depositAmount(1.15, 1), 0.15) << "0.145 is raised to the floor";
    EXPECT_DOUBLE_EQ(depositAmount(5, 1), 0.9);
    // The values fit 0.11 × the first argument squared: 0.11 × 4 = 0.44, while 0.11 × 25 = 2.75 is
    // cut to 0.9.
    EXPECT_DOUBLE_EQ(depositAmount(2, 1), 0.44);
    SceneRandom rng(1);
    auto sOwned = ledge(std::vector<double>(10, 0), false);
    Surface& s = *sOwned;
    ASSERT_TRUE(s.tryCatch(15, 499, 501, 0.15, rng));
    const std::vector<double> want{0, 0, 0, 0.35 * 0.15, 0.7 * 0.15, 0.15, 0.7 * 0.15,
                                   0.35 * 0.15, 0, 0};
    for (size_t c = 0; c < 10; ++c) EXPECT_DOUBLE_EQ(s.h[c], want[c]) << c;
}

TEST(Surface, DepositIsCappedPerColumn) {
    SceneRandom rng(1);
    auto sOwned = ledge(std::vector<double>(10, 0), false, 0.1);
    Surface& s = *sOwned;
    ASSERT_TRUE(s.tryCatch(15, 499, 501, 0.9, rng));
    // Even the outermost share, 0.35 × 0.9 = 0.315, exceeds the capacity of 0.1, so each column
    // reached stops there.
    EXPECT_EQ(maxOf(s.h), 0.1);
}

TEST(Surface, Smoothing) {
    struct Case {
        const char* name;
        std::vector<double> from;
        bool walled;
        std::vector<double> want;
    };
    // Weights are ¼, ½, ¼. At an end the drift counts the column itself as its missing neighbour,
    // (4 + 2 × 4 + 0) / 4 = 3, and keeps its total of 4; a window ledge counts 0 there, giving 2,
    // and so loses snow over its ends.
    const Case cases[] = {
        {"peak on a window", {0, 4, 0}, false, {1, 2, 1}},
        {"peak on the drift", {0, 4, 0}, true, {1, 2, 1}},
        {"drift keeps its snow", {4, 0}, true, {3, 1}},
        {"window loses at the ends", {4, 0}, false, {2, 1}},
    };
    for (const auto& c : cases) {
        auto sOwned = ledge(c.from, c.walled, 3);
    Surface& s = *sOwned;
        s.smooth();
        EXPECT_EQ(s.h, c.want) << c.name;
    }
    auto sOwned = ledge({5, 5, 5}, true, 5);
    Surface& s = *sOwned;
    s.cap[1] = 0;
    s.smooth();
    EXPECT_EQ(s.h[1], 0) << "no capacity, no snow";
    s.dirty = false;
    auto flatOwned = ledge({0, 0, 0}, true);
    Surface& flat = *flatOwned;
    flat.dirty = false;
    flat.smooth();
    EXPECT_FALSE(flat.dirty) << "nothing changed";
}

TEST(Surface, Melting) {
    auto sOwned = ledge({10, 0.04, 0, 1}, false);
    Surface& s = *sOwned;
    s.dirty = false;
    // This step leaves 0.85 of each height. 0.04 would become 0.034, which is too thin to keep and
    // is set to 0, so melting comes to an end.
    s.melt(0.05);
    EXPECT_DOUBLE_EQ(s.h[0], 8.5);
    EXPECT_EQ(s.h[1], 0);
    EXPECT_DOUBLE_EQ(s.h[3], 0.85);
    EXPECT_TRUE(s.dirty);
}
