// The blitter against Qt's own source-over, on widths that end mid-step and on
// parts cut off by either image's edge.
#include "sprite/Blend.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <random>

namespace snihoviia {
namespace {

// Random premultiplied pixels, a quarter clear and a quarter opaque.
QImage noise(QSize size, uint32_t seed) {
    // Each call starts its own generator, so the same size and seed give the same image again. The
    // test below relies on this to get the target back as it was before blending.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 rng(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int kind = int(rng() % 4);
            const int a = kind == 0 ? 0 : kind == 1 ? 255 : int(rng() % 256);
            // A channel is drawn from 0 to the alpha inclusive, since a premultiplied colour may
            // not exceed its alpha. With alpha 100 it is at most 100, and a clear pixel is all
            // zero.
            auto c = [&] { return a ? int(rng() % (a + 1)) : 0; };
            img.setPixel(x, y, qRgba(c(), c(), c(), a));
        }
    return img;
}

// The size is taken from the first image, so the second must be at least as large. The result is 0
// for equal images.
int maxChannelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift : {0, 8, 16, 24})
                worst = std::max(worst, std::abs(int(p >> shift & 0xff) - int(q >> shift & 0xff)));
        }
    return worst;
}

struct BlendCase {
    const char* name;
    QSize src;
    QRect from;
    QPoint to;
    double opacity;
};

void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }

class BlendMatchesQt : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendMatchesQt, WithinOneLevel) {
    const BlendCase& c = GetParam();
    const QImage src = noise(c.src, 1);
    QImage ours = noise(QSize(40, 30), 2);
    // Both start from the same pixels; QImage shares them until one side is written to, so
    // blending into one leaves the other alone.
    QImage qt = ours;
    blendOver(ours, c.to, src, c.from, c.opacity);
    {
        // The block ends the painter before its image is read for the comparison.
        QPainter p(&qt);
        p.setOpacity(c.opacity);
        p.drawImage(c.to, src, c.from.intersected(src.rect()));
    }
    // One level is allowed because the two may round 8-bit products differently.
    EXPECT_LE(maxChannelDifference(ours, qt), 1);
    // Nothing outside the target is touched.
    QImage untouched = noise(QSize(40, 30), 2);
    // The target has the size of the source part that really exists: for a 10 × 10 source and a
    // part of 10 × 10 from (6, 6), that is 4 × 4. It may reach past the image, as with (-5, -7),
    // where only columns 0 to 6 and rows 0 to 4 lie inside. Outside it the match must be exact,
    // not within one level.
    const QRect target = QRect(c.to, c.from.intersected(src.rect()).size());
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (!target.contains(x, y)) {
                ASSERT_EQ(ours.pixel(x, y), untouched.pixel(x, y)) << x << "," << y;
            }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlendMatchesQt,
    ::testing::Values(BlendCase{"whole", {17, 9}, {0, 0, 17, 9}, {3, 4}, 1.0},
                      BlendCase{"onePixelWide", {1, 5}, {0, 0, 1, 5}, {0, 0}, 1.0},
                      BlendCase{"fourWide", {4, 3}, {0, 0, 4, 3}, {9, 9}, 1.0},
                      BlendCase{"partOfTheSource", {20, 20}, {5, 3, 7, 11}, {10, 2}, 1.0},
                      BlendCase{"faded", {13, 7}, {0, 0, 13, 7}, {1, 1}, 0.5},
                      BlendCase{"nearlyGone", {13, 7}, {0, 0, 13, 7}, {1, 1}, 0.02},
                      BlendCase{"pastTheRightAndBottom", {12, 12}, {0, 0, 12, 12}, {34, 25}, 1.0},
                      BlendCase{"pastTheLeftAndTop", {12, 12}, {0, 0, 12, 12}, {-5, -7}, 0.7},
                      BlendCase{"fromPastTheSource", {10, 10}, {6, 6, 10, 10}, {0, 0}, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Either condition alone must leave the target as it was: the first call has a usable source at
// opacity 0, the second leaves the opacity out but passes a source that is not premultiplied ARGB.
TEST(Blend, NothingAtZeroOpacityOrWithAnotherFormat) {
    const QImage src = noise(QSize(8, 8), 3);
    QImage dst = noise(QSize(16, 16), 4);
    const QImage before = dst;
    blendOver(dst, QPoint(2, 2), src, src.rect(), 0.0);
    blendOver(dst, QPoint(2, 2), src.convertToFormat(QImage::Format_RGB32), src.rect());
    EXPECT_EQ(dst, before);
}

} // namespace
} // namespace snihoviia
