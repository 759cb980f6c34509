// Struts into reserved rectangles, and the overlay's shape: its screen less the panels.
#include "x11/OverlayShape.h"
#include "x11/X11WindowSource.h"

#include <gtest/gtest.h>

namespace snihoviia {
namespace {

TEST(Struts, PartialStrutsSpanTheirStartAndEnd) {
    const QSize root(3200, 1080); // two screens: 1920 wide, then 1280
    // xfce4-panel at the bottom of the right screen only: bottom 40, x from 1920 to 3199.
    EXPECT_EQ(strutRects({0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 1920, 3199}, root),
              std::vector{QRect(1920, 1040, 1280, 40)});
    // A top panel on the left one, and a left dock 600 high.
    EXPECT_EQ(strutRects({64, 0, 27, 0, 100, 699, 0, 0, 0, 1919, 0, 0}, root),
              (std::vector{QRect(0, 100, 64, 600), QRect(0, 0, 1920, 27)}));
    EXPECT_EQ(strutRects({0, 30, 0, 0, 0, 0, 0, 1079, 0, 0, 0, 0}, root),
              std::vector{QRect(3170, 0, 30, 1080)});
}

TEST(Struts, PlainStrutsSpanTheWholeEdge) {
    EXPECT_EQ(strutRects({0, 0, 24, 32}, QSize(1920, 1080)),
              (std::vector{QRect(0, 0, 1920, 24), QRect(0, 1048, 1920, 32)}));
    EXPECT_TRUE(strutRects({0, 0, 0, 0}, QSize(1920, 1080)).empty());
    EXPECT_TRUE(strutRects({}, QSize(1920, 1080)).empty());
}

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
