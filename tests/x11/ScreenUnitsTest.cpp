// Root-window pixels into the units of QScreen::geometry().
#include "x11/X11WindowSource.h"

#include <gtest/gtest.h>

namespace snihoviia {
namespace {

// A table of cases runs through one parameterized test: each gives root-window pixels and a screen
// layout, and toScreenUnits() must return the expected rectangle. The screen is picked by the
// rectangle's centre; its corner stays put while the offset from it and the size are divided by
// its scale.
struct UnitsCase {
    const char* name;
    std::vector<ScreenMapping> screens;
    QRect px;
    QRectF expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace.
void PrintTo(const UnitsCase& c, std::ostream* os) { *os << c.name; }

class ScreenUnits : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(ScreenUnits, MapsByTheScreenHoldingTheCentre) {
    const UnitsCase& c = GetParam();
    EXPECT_EQ(toScreenUnits(c.px, c.screens), c.expected);
}

// Two screens side by side: 1920×1080 at scale 1, then 2560×1440 pixels at scale 2
// (1280×720 in Qt's units, its top-left corner kept at x = 1920).
const std::vector<ScreenMapping> mixed{{QRect(0, 0, 1920, 1080), 1}, {QRect(1920, 0, 2560, 1440), 2}};

// In scaleTwo, x is 1920 + (2020 - 1920) / 2 = 1970 and the width 400 / 2 = 200. An odd width
// keeps its half: 801 becomes 400.5. With no screens the rectangle passes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenUnits,
    ::testing::Values(
        UnitsCase{"noScreensKnown", {}, QRect(10, 20, 300, 200), QRectF(10, 20, 300, 200)},
        UnitsCase{"scaleOne", mixed, QRect(100, 50, 400, 300), QRectF(100, 50, 400, 300)},
        UnitsCase{"scaleTwo", mixed, QRect(2020, 100, 400, 300), QRectF(1970, 50, 200, 150)},
        UnitsCase{"singleScaledScreen", {{QRect(0, 0, 2560, 1600), 2}}, QRect(200, 100, 801, 400),
                  QRectF(100, 50, 400.5, 200)},
        UnitsCase{"leftOfPrimary", {{QRect(0, 0, 1920, 1080), 1}, {QRect(-1280, 0, 1280, 1024), 1}},
                  QRect(-1000, 100, 400, 300), QRectF(-1000, 100, 400, 300)},
        UnitsCase{"aboveAndScaled", {{QRect(0, 0, 1920, 1080), 1}, {QRect(0, -1440, 2560, 1440), 2}},
                  QRect(400, -1000, 400, 200), QRectF(200, -1220, 200, 100)},
        UnitsCase{"centreOffEveryScreenUsesTheNearest", mixed, QRect(3000, 1500, 200, 200),
                  QRectF(2460, 750, 100, 100)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace snihoviia
