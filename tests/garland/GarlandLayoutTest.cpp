/*
 * Exercises layoutRuns on plain numbers, without painting anything. Runs go in as points along the
 * ledge, while positions come back in design units of 0.6 point, so a 300-point run spans 500
 * units before its 6-unit insets. Some tests compare one layout with fixed figures; others lay out
 * the same runs twice with one input changed and check what moved. Those comparisons rely on a
 * seed giving the same sequence on every call.
 */
#include "garland/GarlandLayout.h"

#include <gtest/gtest.h>

using namespace snihoviia;

namespace {

// The default ledge of 2000 points is wider than the runs of the tests that use it, so cutting
// happens only where a test passes its own width.
std::vector<RunLayout> layout(std::vector<GarlandArt::Run> runs, uint32_t seed = 11,
                              bool lights = true, bool fir = false, double width = 2000) {
    return layoutRuns(width, runs, seed, lights, fir);
}

} // namespace

TEST(GarlandLayout, FortyPointRunHasTwoUnjitteredBulbs) {
    const auto runs = layout({{0, 40}});
    // ASSERT rather than EXPECT, because indexing runs[0] below needs the run to exist.
    ASSERT_EQ(runs.size(), 1u);
    const RunLayout& r = runs[0];
    EXPECT_DOUBLE_EQ(r.a, 6);
    // 40 / 0.6 = 66.667 units, less 6 at each end.
    EXPECT_NEAR(r.span, 54.667, 1e-3);
    EXPECT_EQ(r.tiles, 1);
    EXPECT_DOUBLE_EQ(r.step, r.span);
    ASSERT_EQ(r.bulbs.size(), 2u);
    EXPECT_DOUBLE_EQ(r.bulbs[0].x, r.a + 8);
    EXPECT_NEAR(r.bulbs[1].x, r.b - 8, 1e-9);
}

TEST(GarlandLayout, ThreeHundredPointRun) {
    const auto runs = layout({{0, 300}});
    ASSERT_EQ(runs.size(), 1u);
    const RunLayout& r = runs[0];
    EXPECT_DOUBLE_EQ(r.a, 6);
    EXPECT_DOUBLE_EQ(r.b, 494);
    EXPECT_EQ(r.tiles, 3);
    // The inset span of 488 units holds three tiles, each stretched to 488 / 3.
    EXPECT_NEAR(r.step, 162.667, 1e-3);
    ASSERT_EQ(r.bulbs.size(), 17u);
    for (size_t k = 0; k < r.bulbs.size(); ++k) {
        const Bulb& b = r.bulbs[k];
        // End bulbs sit 8 units inside the inset run, at 14 and 486; the 472 units between them
        // divide into 16 gaps of 29.5. Jitter may move a bulb by up to 1.5.
        EXPECT_NEAR(b.x, 14 + 29.5 * k, 1.5) << "bulb " << k;
        EXPECT_GE(b.y, 2.5);
        EXPECT_LE(b.y, 6.0);
        // Neighbours lean opposite ways on top of their random tilt.
        const double lean = k % 2 ? -0.07 : 0.07;
        EXPECT_GE(b.tilt, lean - 0.31);
        EXPECT_LT(b.tilt, lean + 0.31);
    }
    EXPECT_DOUBLE_EQ(r.bulbs.back().x, 486);

    // Golden values from an independent implementation of the generator: the first
    // bulbs of seed 11 (the first has no jitter, so its draw is the tilt).
    EXPECT_NEAR(r.bulbs[0].y, 2.582888, 1e-6);
    EXPECT_NEAR(r.bulbs[0].tilt, 0.0785556, 1e-6);
    EXPECT_EQ(r.bulbs[0].colour, 1); // 11 mod 5
    // Even spacing would put this bulb at 43.5, so its jitter is about -1.35.
    EXPECT_NEAR(r.bulbs[1].x, 42.146286, 1e-6);
    EXPECT_NEAR(r.bulbs[1].y, 3.945992, 1e-6);
    EXPECT_NEAR(r.bulbs[1].tilt, 0.0538480, 1e-6);
    EXPECT_NEAR(r.bulbs[2].x, 73.925146, 1e-6);
    EXPECT_NEAR(r.bulbs[2].tilt, -0.0319818, 1e-6);
    EXPECT_NEAR(r.bulbs[16].tilt, 0.0987132, 1e-6);
}

// The limit falls between 37 and 38 points: after the insets they leave 49.7 and 51.3 units. The
// run from -20 to 30 is 50 points long as given, but only 30 remain on the ledge.
TEST(GarlandLayout, WhichRunsCarryAGarland) {
    struct Case {
        const char* name;
        std::vector<GarlandArt::Run> runs;
        double width;
        size_t drawn;
    } cases[] = {
        {"no runs", {}, 500, 0},
        {"37 points is too short", {{0, 37}}, 500, 0},
        {"38 points is enough", {{0, 38}}, 500, 1},
        {"short runs between long ones", {{0, 100}, {110, 140}, {150, 300}}, 500, 2},
        {"cut to the ledge before the length check", {{-20, 30}}, 500, 0},
        {"reversed run", {{200, 100}}, 500, 0},
        {"not a number", {{0, std::nan("")}}, 500, 0},
        {"longer than any desktop", {{0, 1e12}}, 1e12, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layoutRuns(c.width, c.runs, 1, true, true).size(), c.drawn) << c.name;
}

TEST(GarlandLayout, RunsReachingPastTheLedgeAreCut) {
    const auto inside = layout({{0, 300}}, 3, true, false, 300);
    const auto outside = layout({{-80, 1e9}}, 3, true, false, 300);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_DOUBLE_EQ(outside[0].span, inside[0].span);
    EXPECT_EQ(outside[0].bulbs.size(), inside[0].bulbs.size());
}

TEST(GarlandLayout, ColourCycleContinuesAcrossRuns) {
    // Seed 2 starts at glass colour 2; the first run's 17 bulbs move the second run's
    // start to (2 + 17) mod 5 = 4. The short middle run carries nothing and moves nothing.
    const auto runs = layout({{0, 300}, {310, 330}, {340, 640}}, 2);
    // The 20-point middle run yields no entry at all, so index 1 below is the third run passed in.
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].bulbs.size(), 17u);
    for (size_t k = 0; k < runs[0].bulbs.size(); ++k)
        EXPECT_EQ(runs[0].bulbs[k].colour, int((2 + k) % 5));
    EXPECT_EQ(runs[1].bulbs[0].colour, 4);
    EXPECT_EQ(runs[1].bulbs[1].colour, 0);
}

// Equal x and tilt under one seed show that turning the fir on takes no extra draws from the
// bulbs' random sequence.
TEST(GarlandLayout, FirLowersBulbsWithoutChangingTheRest) {
    const auto bare = layout({{0, 300}, {320, 500}}, 9, true, false);
    const auto onFir = layout({{0, 300}, {320, 500}}, 9, true, true);
    ASSERT_EQ(bare.size(), onFir.size());
    for (size_t r = 0; r < bare.size(); ++r) {
        ASSERT_EQ(bare[r].bulbs.size(), onFir[r].bulbs.size());
        for (size_t k = 0; k < bare[r].bulbs.size(); ++k) {
            EXPECT_DOUBLE_EQ(onFir[r].bulbs[k].x, bare[r].bulbs[k].x);
            // A tolerance is needed here because adding 1.4 may round differently from the
            // layout's own sum.
            EXPECT_NEAR(onFir[r].bulbs[k].y, bare[r].bulbs[k].y + 1.4, 1e-12);
            EXPECT_DOUBLE_EQ(onFir[r].bulbs[k].tilt, bare[r].bulbs[k].tilt);
        }
    }
}

TEST(GarlandLayout, SeedChangesJitterTiltAndColoursOnly) {
    const auto a = layout({{0, 300}}, 11);
    const auto b = layout({{0, 300}}, 12);
    ASSERT_EQ(a[0].bulbs.size(), b[0].bulbs.size());
    EXPECT_DOUBLE_EQ(a[0].step, b[0].step);
    EXPECT_DOUBLE_EQ(a[0].bulbs.front().x, b[0].bulbs.front().x);
    EXPECT_DOUBLE_EQ(a[0].bulbs.back().x, b[0].bulbs.back().x);
    int jitterDiffers = 0, tiltDiffers = 0;
    for (size_t k = 0; k < a[0].bulbs.size(); ++k) {
        // Both stay within the same ±1.5-unit band around the even spacing.
        EXPECT_LE(std::abs(a[0].bulbs[k].x - b[0].bulbs[k].x), 3.0);
        jitterDiffers += a[0].bulbs[k].x != b[0].bulbs[k].x;
        tiltDiffers += a[0].bulbs[k].tilt != b[0].bulbs[k].tilt;
        // Seeds 11 and 12 start the cycle at 1 and 2, so each bulb is one colour further on, with
        // 4 wrapping to 0.
        EXPECT_EQ(b[0].bulbs[k].colour, (a[0].bulbs[k].colour + 1) % 5);
    }
    EXPECT_EQ(jitterDiffers, 15); // every bulb but the two ends
    EXPECT_EQ(tiltDiffers, 17);
}

// Tiles are counted from the run's length, not from its bulbs, so a run without bulbs must still
// be returned for the fir.
TEST(GarlandLayout, LightsOffKeepsTheFirStep) {
    const auto runs = layout({{0, 300}}, 11, false, true);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].bulbs.empty());
    EXPECT_EQ(runs[0].tiles, 3);
}
