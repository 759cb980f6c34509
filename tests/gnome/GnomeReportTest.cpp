// Reports of Сніговія's GNOME Shell extension as the window list reads them.
#include "gnome/GnomeReport.h"

#include <gtest/gtest.h>

namespace snihoviia {
namespace {

// The extra members come last, after the defaults, so a test overrides a default by giving its key
// again: the later "type":"dock" has to win over "normal". The owner's pid is 1000 + id, so a test
// can tell whose window it got.
QByteArray window(int id, int x, int y, int w, int h, const char* extra = "") {
    return QStringLiteral(R"({"id":%1,"pid":%2,"x":%3,"y":%4,"width":%5,"height":%6,"type":"normal",)"
                          R"("onActiveWorkspace":true,"minimized":false,"fullScreen":false%7})")
        .arg(id)
        .arg(1000 + id)
        .arg(x)
        .arg(y)
        .arg(w)
        .arg(h)
        .arg(QString::fromUtf8(extra))
        .toUtf8();
}

// Windows are listed from the bottom up, as the parameter says. The first monitor loses its top 32
// rows to the bar; the second, to its right, has a work area equal to its full rectangle.
QByteArray report(const std::vector<QByteArray>& bottomToTop) {
    QByteArray list;
    for (const QByteArray& w : bottomToTop) list += (list.isEmpty() ? "" : ",") + w;
    return R"({"windows":[)" + list +
           R"(],"monitors":[{"x":0,"y":0,"width":1280,"height":800,"work":{"x":0,"y":32,"width":1280,"height":768}},)"
           R"({"x":1280,"y":0,"width":1024,"height":768,"work":{"x":1280,"y":0,"width":1024,"height":768}}],)"
           R"("topBar":{"x":0,"y":0,"width":1280,"height":32,"shown":true}})";
}

// Dereferences the number unchecked, so it suits only layouts whose windows all have one.
std::vector<uint32_t> ids(const GnomeLayout& l) {
    std::vector<uint32_t> out;
    for (const RawWindow& w : l.windows) out.push_back(*w.number);
    return out;
}

// The input is bottom to top and the layout top to bottom, so index 3 is window 1, with pid 1001.
// Window 4 keeps the type "normal": its overrideRedirect flag alone lifts it to layer 24.
TEST(GnomeReport, WindowsComeFrontMostFirstWithTheirOwnersAndLayers) {
    const auto l = parseGnomeReport(report({window(1, 10, 40, 400, 300), window(2, 500, 40, 300, 200, R"(,"above":true)"),
                                            window(3, 0, 0, 1280, 32, R"(,"type":"dock")"),
                                            window(4, 50, 50, 100, 100, R"(,"overrideRedirect":true)")}),
                                    {});
    // A failed ASSERT leaves the test here, before the empty optional is dereferenced.
    ASSERT_TRUE(l);
    EXPECT_EQ(ids(*l), (std::vector<uint32_t>{4, 3, 2, 1}));
    EXPECT_EQ(l->windows[3].ownerPid, 1001);
    EXPECT_EQ(l->windows[3].bounds, QRectF(10, 40, 400, 300));
    // Only the normal layer carries snow: a menu, a dock and a window kept above do not.
    EXPECT_EQ(l->windows[0].layer, 24);
    EXPECT_EQ(l->windows[1].layer, 20);
    EXPECT_EQ(l->windows[2].layer, 3);
    EXPECT_EQ(l->windows[3].layer, 0);
}

// The three windows share one rectangle, so only the flags can decide which one stays.
TEST(GnomeReport, MinimisedAndOtherWorkspacesWindowsAreLeftOut) {
    const auto l = parseGnomeReport(report({window(1, 10, 40, 400, 300, R"(,"minimized":true)"),
                                            window(2, 10, 40, 400, 300, R"(,"onActiveWorkspace":false)"),
                                            window(3, 10, 40, 400, 300)}),
                                    {});
    ASSERT_TRUE(l);
    EXPECT_EQ(ids(*l), (std::vector<uint32_t>{3}));
}

// A normal window in front cancels the full-screen state, but a menu does not, or opening one
// would change the result. A minimised full-screen window counts for nothing.
TEST(GnomeReport, AFullScreenWindowClearsItsMonitorOnlyWithNothingInFront) {
    struct Case {
        const char* what;
        std::vector<QByteArray> windows;
        // How many rectangles desktop.fullScreen should hold.
        size_t fullScreen;
    } cases[] = {
        {"alone", {window(1, 0, 0, 1280, 800, R"(,"fullScreen":true)")}, 1},
        {"a window in front", {window(1, 0, 0, 1280, 800, R"(,"fullScreen":true)"), window(2, 100, 100, 300, 200)}, 0},
        {"a menu in front",
         {window(1, 0, 0, 1280, 800, R"(,"fullScreen":true)"),
          window(2, 100, 100, 300, 200, R"(,"overrideRedirect":true,"type":"menu")")},
         1},
        {"minimised", {window(1, 0, 0, 1280, 800, R"(,"fullScreen":true,"minimized":true)")}, 0},
    };
    for (const Case& c : cases) {
        const auto l = parseGnomeReport(report(c.windows), {});
        ASSERT_TRUE(l) << c.what;
        EXPECT_EQ(l->desktop.fullScreen.size(), c.fullScreen) << c.what;
    }
}

// The strip from 0 to 32 is what the first monitor's work area leaves out of its height. The same
// rectangle is expected three times: as the bar, as a panel and as reserved space.
TEST(GnomeReport, TheTopBarIsAPanelAndKeepsItsStripFree) {
    const auto l = parseGnomeReport(report({}), {});
    ASSERT_TRUE(l);
    ASSERT_TRUE(l->topBar);
    EXPECT_EQ(*l->topBar, QRectF(0, 0, 1280, 32));
    EXPECT_EQ(l->desktop.panels, std::vector<QRectF>{QRectF(0, 0, 1280, 32)});
    // The second monitor's work area is whole: no strip there.
    EXPECT_EQ(l->desktop.reserved, std::vector<QRectF>{QRectF(0, 0, 1280, 32)});
}

// The fourth input has "windows" as an object where an array is needed. The report after the loop
// has neither monitors nor a top bar and is still accepted, so the window array is enough.
TEST(GnomeReport, WhatIsNoReportGivesNothing) {
    for (const char* bad : {"", "[]", "{}", R"({"windows":{}})", "not json"})
        EXPECT_FALSE(parseGnomeReport(bad, {})) << bad;
    // A window without a usable rectangle is skipped, the rest stands.
    const auto l = parseGnomeReport(R"({"windows":[{"id":1,"x":"a","y":0,"width":5,"height":5},)" + window(2, 1, 1, 50, 50) +
                                        "]}",
                                    {});
    ASSERT_TRUE(l);
    EXPECT_EQ(ids(*l), (std::vector<uint32_t>{2}));
}

} // namespace
} // namespace snihoviia
