#include "garland/FirTile.h"
#include "garland/GarlandArt.h"
#include "garland/Lcg.h"

#include "Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace snihoviia;

namespace {

// Mean over rows of the largest channel difference between two pixel columns.
double columnDifference(const QImage& img, int a, int b) {
    double sum = 0;
    for (int row = 0; row < img.height(); ++row) {
        const QRgb p = img.pixel(a, row), q = img.pixel(b, row);
        sum += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                         std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
    return sum / img.height();
}

} // namespace

TEST(Lcg, FixedSequence) {
    // State 7 → 7 × 1664525 + 1013904223 = 1025555898; u = (s >> 8) / 2^24.
    Lcg g{7};
    EXPECT_DOUBLE_EQ(g.next(), 0.23878079652786255);
    EXPECT_EQ(g.s, 1025555898u);
    EXPECT_DOUBLE_EQ(g.next(), 0.9134932160377502);
    EXPECT_DOUBLE_EQ(g.next(), 0.6124916076660156);
    Lcg wrap{0xFFFFFFFFu}; // wraps modulo 2^32
    wrap.next();
    EXPECT_EQ(wrap.s, 0xFFFFFFFFu * 1664525u + 1013904223u);
}

TEST(Twigs, FixedLists) {
    const TwigLists twigs = makeTwigs();
    ASSERT_EQ(twigs.back.size(), 30u); // 24 sideways, then 6 hanging
    ASSERT_EQ(twigs.front.size(), 20u);

    const Twig& first = twigs.back[0];
    EXPECT_NEAR(first.p.x(), -0.7837, 1e-4);
    EXPECT_NEAR(first.p.y(), 3.4924, 1e-4);
    EXPECT_NEAR(first.angle, 0.40437, 1e-5);
    EXPECT_NEAR(first.length, 20.4159, 1e-4);
    EXPECT_EQ(first.seed, 3981355051u); // the generator state after the twig's four draws
    // Alternate sideways twigs point left.
    EXPECT_GT(twigs.back[1].angle, std::numbers::pi / 2);

    const double hangingX[] = {6, 29.19, 51.28, 77.17, 101.65, 126.59};
    for (int i = 0; i < 6; ++i) {
        const Twig& t = twigs.back[24 + i];
        EXPECT_NEAR(t.p.x(), hangingX[i], 0.005) << "hanging twig " << i;
        const double s = std::sin(std::numbers::pi * t.p.x() / 150);
        EXPECT_DOUBLE_EQ(t.p.y(), 3.5 * s * s + 2.5) << "hanging twigs sit on the base line";
        EXPECT_NEAR(t.angle, std::numbers::pi / 2, 0.45);
        EXPECT_GE(t.length, 8);
        EXPECT_LT(t.length, 13);
    }

    // The first front twig is mirrored; the last one starts near x = 145.5.
    EXPECT_NEAR(twigs.front[0].p.x(), 1.6706, 1e-4);
    EXPECT_NEAR(twigs.front[0].angle, 2.97125, 1e-5);
    EXPECT_NEAR(twigs.front[19].p.x(), 144.7356, 1e-4);
    EXPECT_NEAR(twigs.front[19].length, 11.7260, 1e-4);
}

TEST(Twigs, SegmentCounts) {
    struct Case {
        const char* name;
        double length;
        int segs;
    } cases[] = {
        {"shortest hanging twig", 8, 6},
        {"long sideways twig", 20.9, 16},
        {"below four segments", 4.9, 3},
        {"exactly four", 5.0, 4},
        {"tiny", 0.5, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(twigSegments(c.length), c.segs) << c.name;
}

TEST(FirTile, SizeAtEachScale) {
    struct Case {
        double scale;
        int w, h;
    } cases[] = {{1, 90, 28}, {2, 180, 56}, {3, 270, 83}, {1.5, 135, 42}};
    for (const Case& c : cases) {
        const std::optional<QImage> tile = firTile(c.scale);
        ASSERT_TRUE(tile) << c.scale;
        EXPECT_EQ(tile->width(), c.w) << c.scale;
        EXPECT_EQ(tile->height(), c.h) << c.scale;
    }
    EXPECT_FALSE(firTile(0));
    EXPECT_FALSE(firTile(-1));
    EXPECT_FALSE(firTile(std::nan("")));
}

TEST(FirTile, LeftAndRightEdgesJoinWithoutSeam) {
    for (double scale : {1.0, 2.0, 3.0}) {
        const QImage tile = *firTile(scale);
        const int w = tile.width();
        double adjacent = 0;
        for (int c = 0; c + 1 < w; ++c)
            adjacent += columnDifference(tile, c, c + 1);
        adjacent /= w - 1;
        // Across the joint of two copies the picture changes no more than between any two
        // neighbouring columns inside the tile.
        EXPECT_LT(columnDifference(tile, w - 1, 0), 1.5 * adjacent) << "scale " << scale;
        // The measure does see unrelated columns as different.
        EXPECT_GT(columnDifference(tile, w - 1, w / 2), 2 * adjacent) << "scale " << scale;
    }
}

TEST(FirTile, TwigsHangBelowTheLedgeWithShadowUnderneath) {
    const double scale = 4;
    const QImage tile = *firTile(scale);
    const double ledgeRow = 8 * GarlandArt::size * scale; // 8 units below the tile's top

    double weighted = 0, total = 0;
    int lowest = -1;
    for (int row = 0; row < tile.height(); ++row)
        for (int col = 0; col < tile.width(); ++col) {
            const int a = qAlpha(tile.pixel(col, row));
            weighted += double(a) * row;
            total += a;
            if (a > 0) lowest = row;
        }
    ASSERT_GT(total, 0);
    EXPECT_GT(weighted / total, ledgeRow) << "most of the fir lies below the ledge line";

    // The bottom-most painted pixels belong to the shadow: translucent and black.
    ASSERT_GT(lowest, 0);
    int shadowPixels = 0;
    for (int col = 0; col < tile.width(); ++col) {
        const QRgb p = tile.pixel(col, lowest);
        if (qAlpha(p) == 0) continue;
        ++shadowPixels;
        EXPECT_LE(qAlpha(p), 0.16 * 255 + 2) << "column " << col;
        EXPECT_EQ(qGreen(p), 0) << "column " << col;
    }
    EXPECT_GT(shadowPixels, 0);
}

TEST(FirTile, SameInEveryRun) {
    // Golden hashes of Qt 6.4's rendering (Debian 12): any change of the twigs, their
    // random sequence or the drawing shows here.
    struct Case {
        double scale;
        uint64_t hash;
    };
    for (const Case c : {Case{1, 0xb4ae30c827f6c39bull}, Case{2, 0x4368fc45756f8ffeull}}) {
        const auto tile = firTile(c.scale);
        ASSERT_TRUE(tile);
        EXPECT_EQ(test::pixelHash(*tile), c.hash)
            << "scale " << c.scale << ": 0x" << std::hex << test::pixelHash(*tile);
    }
}
