// Struts into reserved rectangles.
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

} // namespace
} // namespace snihoviia
