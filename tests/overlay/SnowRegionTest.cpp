// The overlay's shape: its screen less the panels.
#include "overlay/SnowRegion.h"

#include <gtest/gtest.h>

namespace snihoviia {
namespace {

TEST(SnowRegion, IsTheScreenLessItsPanels) {
    const QRectF screen(1920, 0, 1280, 800);
    const std::vector<QRectF> panels{QRectF(1920, 770, 1280, 30), QRectF(2500, 0, 200, 24),
                                     QRectF(0, 1040, 1920, 40)}; // the last on another screen
    const QRegion r = snowRegion(screen, 1, panels);
    QRegion expected(0, 0, 1280, 800);
    expected -= QRegion(0, 770, 1280, 30);
    expected -= QRegion(580, 0, 200, 24);
    EXPECT_EQ(r, expected);
    EXPECT_TRUE(r.contains(QPoint(640, 769)));
    EXPECT_FALSE(r.contains(QPoint(640, 770)));
    EXPECT_EQ(snowRegion(screen, 1, {}), QRegion(0, 0, 1280, 800));
}

TEST(SnowRegion, CountsInDevicePixelsAndGrowsPanelsToWholeOnes) {
    // Scale 2: a 640 × 400 screen of 1280 × 800 pixels; a panel at 370.25 points deep.
    const QRegion r = snowRegion(QRectF(0, 0, 640, 400), 2, {QRectF(0, 370.25, 640, 29.75)});
    EXPECT_EQ(r, QRegion(0, 0, 1280, 740));
    // A panel reaching past the screen is cut to it.
    EXPECT_EQ(snowRegion(QRectF(0, 0, 640, 400), 1, {QRectF(-10, 380, 900, 60)}),
              QRegion(0, 0, 640, 380));
}

} // namespace
} // namespace snihoviia
