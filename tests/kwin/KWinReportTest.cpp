// Reports as the KWin script sends them.
#include "kwin/KWinWindowSource.h"

#include <gtest/gtest.h>

namespace snihoviia {
namespace {

// The extra text must begin with a comma and comes last on purpose: it may repeat a key given
// before it, and the tests count on the later value winning, as when "desktop":2 replaces 1.
QByteArray window(const char* id, const char* extra, int x = 100, int y = 100) {
    return QByteArray(R"({"id":")") + id + R"(","pid":50,"x":)" + QByteArray::number(x) + R"(,"y":)" +
           QByteArray::number(y) + R"(,"width":400,"height":300,"normal":true,"desktop":1)" + extra + "}";
}

QByteArray report(const QList<QByteArray>& windows) {
    return R"({"currentDesktop":1,"windows":[)" + windows.join(',') + "]}";
}

TEST(KWinReport, StateDecidesWhatIsListedAndInWhichLayer) {
    struct Case {
        const char* what;
        const char* extra;
        std::optional<int> layer; // none: not listed
    } cases[] = {
        {"a normal window", "", 0},
        {"minimised", R"(,"minimized":true)", std::nullopt},
        {"on another desktop", R"(,"desktop":2)", std::nullopt},
        {"on another desktop but on all", R"(,"desktop":2,"onAll":true)", 0},
        {"a dock", R"(,"normal":false,"dock":true)", 20},
        {"kept above", R"(,"above":true)", 3},
        {"kept below", R"(,"below":true)", -1},
        {"a menu or other special window", R"(,"normal":false)", 24},
    };
    for (const Case& c : cases) {
        const auto l = parseKWinReport(report({window("{a}", c.extra)}), {});
        // A window that is filtered out must not spoil the report: parsing still succeeds and the
        // list is merely empty.
        ASSERT_TRUE(l.has_value()) << c.what;
        if (!c.layer) {
            EXPECT_TRUE(l->windows.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(l->windows.size(), 1u) << c.what;
        EXPECT_EQ(l->windows[0].layer, c.layer) << c.what;
        EXPECT_EQ(*l->windows[0].bounds, QRectF(100, 100, 400, 300)) << c.what;
        EXPECT_EQ(l->windows[0].ownerPid, 50) << c.what;
        // Of these cases only the dock, in layer 20, is also recorded as a panel.
        EXPECT_EQ(l->desktop.panels.size(), c.layer == 20 ? 1u : 0u) << c.what;
    }
}

TEST(KWinReport, OrderOpacityAndFullScreenWithNothingInFront) {
    // Entries run from front to back. The first window covers 50 to 450 across and 50 to 350 down,
    // so it overlaps the left full-screen window and not the one starting at x 1280.
    const auto l = parseKWinReport(
        report({window("{front}", R"(,"opacity":0.5)", 50, 50),
                window("{full}", R"(,"fullScreen":true,"x":0,"y":0,"width":1280,"height":800)"),
                window("{full2}", R"(,"fullScreen":true,"x":1280,"y":0,"width":1280,"height":800)")}),
        {});
    ASSERT_TRUE(l.has_value());
    ASSERT_EQ(l->windows.size(), 3u);
    EXPECT_EQ(l->windows[0].alpha, 0.5);
    // A report without an opacity leaves alpha unset instead of filling in 1.
    EXPECT_FALSE(l->windows[1].alpha.has_value());
    EXPECT_NE(l->windows[0].number, l->windows[1].number);
    // The left one has a window in front of it; the right one is uncovered.
    EXPECT_EQ(l->desktop.fullScreen, (std::vector<QRectF>{QRectF(1280, 0, 1280, 800)}));
}

TEST(KWinReport, WorkAreasTellThePanelsReservedEdges) {
    // Two screens side by side: a bottom panel on the left one, a top bar and a dock on
    // the right one's right edge on the other; a third screen's work area makes no sense.
    const QByteArray screens = R"(,"screens":[)"
                               R"({"whole":{"x":0,"y":0,"width":1280,"height":800},)"
                               R"("work":{"x":0,"y":0,"width":1280,"height":772}},)"
                               R"({"whole":{"x":1280,"y":0,"width":1280,"height":800},)"
                               R"("work":{"x":1280,"y":30,"width":1230,"height":770}},)"
                               R"({"whole":{"x":2560,"y":0,"width":100,"height":100},)"
                               R"("work":{"x":0,"y":0,"width":5000,"height":5000}}]})";
    QByteArray json = report({});
    // Cutting the closing brace lets the screens text, which starts with a comma and brings its
    // own brace, continue the same object.
    json.chop(1);
    const auto l = parseKWinReport(json + screens, {});
    ASSERT_TRUE(l.has_value());
    // Each strip is the gap between the whole screen and its work area: 800 - 772 = 28 at the
    // bottom, 30 at the top, and from 1280 + 1230 = 2510 to 2560 on the right. The right strip
    // spans the full height, so it shares a corner with the top one. The third work area reaches
    // outside its screen and adds nothing.
    EXPECT_EQ(l->desktop.reserved, (std::vector<QRectF>{QRectF(0, 772, 1280, 28), QRectF(1280, 0, 1280, 30),
                                                        QRectF(2510, 0, 50, 800)}));
    // Without screens (an older script) nothing is reserved.
    EXPECT_TRUE(parseKWinReport(report({}), {})->desktop.reserved.empty());
}

TEST(KWinReport, ADockInFrontLeavesAFullScreenWindowFullScreen) {
    // The dock spans 772 to 800 and so overlaps the window's lower edge, yet it does not count as
    // covering it the way a normal window would.
    const auto l = parseKWinReport(
        report({window("{dock}", R"(,"normal":false,"dock":true,"x":0,"y":772,"width":1280,"height":28)"),
                window("{full}", R"(,"fullScreen":true,"x":0,"y":0,"width":1280,"height":800)")}),
        {});
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->desktop.fullScreen, (std::vector<QRectF>{QRectF(0, 0, 1280, 800)}));
}

TEST(KWinReport, NoReportNoListAndBadEntriesLeftOut) {
    // Empty text, a bare array, a windows value that is no list and cut-off JSON all give no
    // result at all, which differs from a valid report with no windows.
    for (const char* bad : {"", "[]", R"({"windows":3})", "{"}) EXPECT_FALSE(parseKWinReport(bad, {})) << bad;
    // One broken entry is dropped without losing the others: a coordinate given as text, a
    // negative width, a position far out of range and a plain number all go, and only {ok} stays.
    const auto l = parseKWinReport(report({R"({"id":"x","x":"1","y":0,"width":10,"height":10,"normal":true})",
                                           R"({"id":"y","x":0,"y":0,"width":-10,"height":10,"normal":true})",
                                           R"({"id":"z","x":1e300,"y":0,"width":10,"height":10,"normal":true})", "7",
                                           window("{ok}", "")}),
                                   {});
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->windows.size(), 1u);
}

} // namespace
} // namespace snihoviia
