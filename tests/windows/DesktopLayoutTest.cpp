// Insets per screen from panel struts and shown docks, which full-screen windows are
// front-most, the window manager's own bars and the server's stacking order.
#include "windows/DesktopLayout.h"

#include <gtest/gtest.h>

namespace snihoviia {
namespace {

const QRectF left(0, 0, 1920, 1080);
const QRectF right(1920, 0, 1280, 1024);

struct InsetCase {
    const char* name;
    std::vector<QRectF> reserved;
    ScreenInsets onLeft, onRight;
};

class Insets : public ::testing::TestWithParam<InsetCase> {};

TEST_P(Insets, CountOnlyTheStripsOnEachScreensOwnEdges) {
    const InsetCase& c = GetParam();
    EXPECT_EQ(screenInsets(left, c.reserved), c.onLeft);
    EXPECT_EQ(screenInsets(right, c.reserved), c.onRight);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Insets,
    ::testing::Values(
        InsetCase{"none", {}, {}, {}},
        InsetCase{"bottom_panel_on_the_left_only", {QRectF(0, 1040, 1920, 40)}, {0, 40}, {}},
        InsetCase{"top_panel_on_the_right_only", {QRectF(1920, 0, 1280, 27)}, {}, {27, 0}},
        // A strut reaching from the root's bottom (1080) over a shorter screen (1024):
        // its part on that screen is what the panel keeps there.
        InsetCase{"bottom_strut_below_a_shorter_screen", {QRectF(1920, 1000, 1280, 80)}, {}, {0, 24}},
        InsetCase{"top_and_bottom_the_deeper_counts",
                  {QRectF(0, 0, 1920, 27), QRectF(0, 1050, 1920, 30), QRectF(0, 1030, 1920, 50)},
                  {27, 50},
                  {}},
        // Docks' struts that leave some of the bottom edge free: the drift lies beside them.
        InsetCase{"narrow_bottom_struts_set_nothing", {QRectF(0, 1050, 800, 30), QRectF(900, 1030, 400, 50)}, {}, {}},
        InsetCase{"full_width_strut_over_both", {QRectF(0, 0, 3200, 30)}, {30, 0}, {30, 0}},
        InsetCase{"side_panels_set_neither", {QRectF(0, 0, 48, 1080), QRectF(3152, 0, 48, 1024)}, {}, {}},
        InsetCase{"narrow_dock_mid_bottom", {QRectF(628, 1052, 24, 28)}, {}, {}},
        InsetCase{"a_strip_mid_screen_is_no_edge", {QRectF(0, 500, 1920, 40)}, {}, {}},
        InsetCase{"half_the_screen_deep_is_no_panel", {QRectF(0, 400, 1920, 680)}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DockCase {
    const char* name;
    std::vector<QRectF> panels;
    ScreenInsets onLeft, onRight;
    std::vector<QRectF> ledgesLeft = {}, ledgesRight = {}; // the docks that carry caps of their own
};

class Docks : public ::testing::TestWithParam<DockCase> {};

TEST_P(Docks, FullWidthPanelsSetTheInsetsAndDocksOnTheBottomEdgeAreLedges) {
    const DockCase& c = GetParam();
    EXPECT_EQ(dockInsets(left, c.panels), c.onLeft);
    EXPECT_EQ(dockInsets(right, c.panels), c.onRight);
    EXPECT_EQ(bottomDocks(left, c.panels), c.ledgesLeft);
    EXPECT_EQ(bottomDocks(right, c.panels), c.ledgesRight);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Docks,
    ::testing::Values(
        DockCase{"none", {}, {}, {}},
        // xfce4-panel's launcher dock: 306 of 1920 wide, centred, no strut.
        DockCase{"xfce_launcher_dock", {QRectF(807, 1031, 306, 49)}, {}, {}, {QRectF(807, 1031, 306, 49)}},
        DockCase{"full_width_bottom_panel", {QRectF(0, 1048, 1920, 32)}, {0, 32}, {}},
        DockCase{"full_width_within_a_border", {QRectF(2, 1048, 1916, 30)}, {0, 32}, {}},
        DockCase{"top_panel", {QRectF(0, 0, 1920, 27)}, {27, 0}, {}},
        DockCase{"on_the_right_screen_only", {QRectF(2400, 980, 300, 44)}, {}, {}, {}, {QRectF(2400, 980, 300, 44)}},
        DockCase{"full_width_on_the_right_screen", {QRectF(1920, 980, 1280, 44)}, {}, {0, 44}},
        DockCase{"a_border_off_the_edge", {QRectF(807, 1028, 306, 49)}, {}, {}, {QRectF(807, 1028, 306, 49)}},
        DockCase{"floating_above_the_edge", {QRectF(807, 1000, 306, 49)}, {}, {}},
        // Hidden: the dock below the screen, the sliver it leaves on the edge.
        DockCase{"autohidden", {QRectF(807, 1149, 306, 49), QRectF(807, 1077, 306, 3)}, {}, {}},
        // Half slid out of hiding: its part on the screen.
        DockCase{"sliding_out", {QRectF(807, 1060, 306, 49)}, {}, {}, {QRectF(807, 1060, 306, 20)}},
        DockCase{"tiny_tray_in_a_corner", {QRectF(1800, 1052, 120, 28)}, {}, {}, {QRectF(1800, 1052, 120, 28)}},
        DockCase{"tiny_at_the_top", {QRectF(1800, 0, 120, 28)}, {}, {}},
        DockCase{"just_an_eighth_wide_at_the_top", {QRectF(0, 0, 240, 28)}, {28, 0}, {}},
        DockCase{"side_panel", {QRectF(0, 0, 48, 1080)}, {}, {}},
        DockCase{"half_the_screen_deep", {QRectF(0, 400, 1920, 680)}, {}, {}},
        // A dock standing on a full-width panel's part of the edge: the panel carries the
        // drift, the dock a cap of its own.
        DockCase{"dock_over_a_full_width_panel", {QRectF(0, 1052, 1920, 28), QRectF(807, 1031, 306, 49)},
                 {0, 28}, {}, {QRectF(807, 1031, 306, 49)}},
        // A dock across the seam: its part on each screen.
        DockCase{"across_the_seam", {QRectF(1800, 1031, 300, 49)}, {}, {}, {QRectF(1800, 1031, 120, 49)},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Docks, StrutsAndDocksTheDeeperCounts) {
    EXPECT_EQ(deeper(ScreenInsets{27, 0}, ScreenInsets{20, 49}), (ScreenInsets{27, 49}));
}

TEST(Docks, AFittedSurfaceTellsTheBarsFromTheGaps) {
    // An 800-point output, sway's 23-point bar at the top, the strips from its workspace.
    struct Case {
        const char* what;
        double fitted;
        ScreenInsets insets;
        double top;
    } cases[] = {
        {"no gaps", 777, {23, 0}, 23},
        {"gaps inner 10", 777, {33, 10}, 23},
        {"gaps outer 40, inner 30", 777, {93, 70}, 23},
        {"the bar at the bottom, gaps 10", 777, {10, 33}, 0},
        {"gaps at the top only", 777, {43, 0}, 23},
        {"bars at both edges", 747, {23, 30}, 23},
        // A bar the strips do not show (the surface is smaller than they say): theirs.
        {"a bar not in the strips", 750, {23, 0}, 23},
        {"no bar, gaps 20", 800, {20, 20}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(fittedTopInset(800, c.fitted, c.insets), c.top) << c.what;
}

TEST(FullScreen, OnlyWindowsWithNothingInFrontCount) {
    const QRectF video(0, 0, 1920, 1080);
    const QRectF other(1920, 0, 1280, 1024);
    // Front-most first.
    EXPECT_EQ(frontFullScreen({{video, true}}), std::vector{video});
    EXPECT_TRUE(frontFullScreen({{QRectF(100, 100, 400, 300), false}, {video, true}}).empty())
        << "a window in front of it";
    EXPECT_EQ(frontFullScreen({{QRectF(2000, 100, 400, 300), false}, {video, true}}), std::vector{video})
        << "a window in front on the other screen only";
    EXPECT_EQ(frontFullScreen({{QRectF(0, 1040, 1920, 40), false, false}, {video, true}}),
              std::vector{video})
        << "a dock in front does not count";
    EXPECT_EQ(frontFullScreen({{video, true}, {other, true}}), (std::vector{video, other}))
        << "one on each screen";
    EXPECT_EQ(frontFullScreen({{video, true}, {video, true}}), std::vector{video})
        << "the one behind is hidden by the front one";
    EXPECT_TRUE(frontFullScreen({{video, false}}).empty());
}

TEST(FullScreen, CoversTheScreenItFillsOnly) {
    const std::vector<QRectF> video{QRectF(0, 0, 1920, 1080)};
    EXPECT_TRUE(screenIsFullScreen(left, video));
    EXPECT_FALSE(screenIsFullScreen(right, video));
    EXPECT_TRUE(screenIsFullScreen(left, {QRectF(1, 1, 1918, 1078)})) << "a border left by the manager";
    EXPECT_FALSE(screenIsFullScreen(left, {QRectF(0, 0, 1920, 900)})) << "a maximised window";
    EXPECT_FALSE(screenIsFullScreen(left, {}));
    EXPECT_FALSE(screenIsFullScreen(QRectF(), video));
}

struct EdgeCase {
    const char* name;
    QRectF window;
    bool panel;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

class ManagersBars : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ManagersBars, ArePanelsWhereTheyLieAlongAScreenEdge) {
    EXPECT_EQ(alongScreenEdge(GetParam().window, {left, right}), GetParam().panel);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ManagersBars,
    ::testing::Values(
        // fluxbox's toolbar: 1918 × 18 with a pixel of border, at the bottom.
        EdgeCase{"toolbar_at_the_bottom", QRectF(0, 1060, 1920, 20), true},
        EdgeCase{"toolbar_two_thirds_wide_at_the_top", QRectF(320, 0, 1280, 20), true},
        EdgeCase{"toolbar_autohidden_mostly_below_the_screen", QRectF(0, 1078, 1920, 20), true},
        EdgeCase{"toolbar_on_the_second_screen", QRectF(1920, 1004, 1280, 20), true},
        // The slit with one dock app is square; with more, a column.
        EdgeCase{"slit_with_one_dock_app", QRectF(1856, 508, 64, 64), true},
        EdgeCase{"slit_column_on_the_left", QRectF(0, 300, 66, 400), true},
        EdgeCase{"frame_of_a_maximised_window", QRectF(0, 0, 1920, 1060), false},
        EdgeCase{"frame_of_a_full_screen_window", QRectF(0, 0, 1920, 1080), false},
        EdgeCase{"a_menu_in_the_middle", QRectF(600, 400, 135, 211), false},
        EdgeCase{"a_tall_menu_on_the_bottom_edge", QRectF(600, 869, 135, 211), false},
        EdgeCase{"a_wide_strip_deeper_than_a_quarter", QRectF(0, 700, 1920, 380), false},
        EdgeCase{"off_every_screen", QRectF(-10, -10, 1, 1), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stacking, FrontMostFirstByTheServersOrder) {
    using V = std::vector<size_t>;
    // The manager lists a, b, c front-most first; the server stacks c on top, then a.
    EXPECT_EQ(frontFirstByStacking({4, 1, 7}), (V{2, 0, 1}));
    EXPECT_EQ(frontFirstByStacking({3, 3, 5}), (V{2, 0, 1}))
        << "two clients in one frame keep their order";
    EXPECT_EQ(frontFirstByStacking({4, -1, 7}), (V{0, 1, 2}))
        << "one top-level not found: the list stands";
    EXPECT_TRUE(frontFirstByStacking({}).empty());
}

} // namespace
} // namespace snihoviia
