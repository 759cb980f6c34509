// get_tree replies recorded from sway 1.7 (headless, XWayland on), cut down to the
// fields the parser reads: two outputs side by side, the right one at scale 2.
// two-outputs.json: HEADLESS-1 (0,0 1920×1080) holds a tiled foot (id 5, focused
// second) and a floating xterm (id 6, focused last); HEADLESS-2 (1920,0, logical
// 960×540) a floating xterm "second" (id 9). full-screen-and-bar.json: the same
// with foot full screen (so the xterm behind it is not visible) and workspace 1's
// rect shortened by hand to 1920×1050, as a 30-px bottom bar leaves it.
// 1280×800, a 23-px bar at the top: stacked.json and tabbed.json, three foot windows
// a, b, c (ids 5, 6, 7) in container 8, c shown; tabbed-switched.json the same after
// "focus left" (b shown). floating-full-screen.json: floating f1, f2, f3 (ids 10–12,
// overlapping, f3 on top), f1 full screen; floating-after-full-screen.json: after
// "fullscreen disable" and "focus" of f3: f1 focused after f2, yet drawn below it.
#include "sway/SwayTree.h"

#include <QFile>

#include <gtest/gtest.h>

namespace snihoviia {
namespace {

QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(SNIHOVIIA_SWAY_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

std::vector<uint32_t> ids(const SwayLayout& l) {
    std::vector<uint32_t> out;
    for (const RawWindow& w : l.windows) out.push_back(*w.number);
    return out;
}

const RawWindow* find(const SwayLayout& l, uint32_t id) {
    for (const RawWindow& w : l.windows)
        if (w.number == id) return &w;
    return nullptr;
}

// XWayland as sway 1.7 runs it: each output at its logical size where sway has it.
const std::vector<ScreenMapping> logicalScreens = {{QRect(0, 0, 1920, 1080), 1}, {QRect(1920, 0, 960, 540), 1}};

TEST(SwayTree, FloatingWindowsComeBeforeTiledOnesWithTheirTitleBars) {
    const auto l = parseSwayTree(fixture("two-outputs.json"), logicalScreens);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(ids(*l), (std::vector<uint32_t>{6, 9, 5}));
    const RawWindow* xterm = find(*l, 6);
    ASSERT_TRUE(xterm);
    // rect 716,382 488×318 below a 25-px title bar.
    EXPECT_EQ(*xterm->bounds, QRectF(716, 357, 488, 343));
    EXPECT_EQ(xterm->ownerPid, 19153);
    EXPECT_EQ(xterm->layer, 0);
    EXPECT_FALSE(xterm->alpha.has_value());
    EXPECT_EQ(*find(*l, 5)->bounds, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(*find(*l, 9)->bounds, QRectF(2020, 100, 488, 343));
    EXPECT_TRUE(l->desktop.fullScreen.empty());
    EXPECT_TRUE(l->desktop.reserved.empty());
}

TEST(SwayTree, FloatingWindowsStackAsSwayDrawsThemNotByFocus) {
    QByteArray json = fixture("two-outputs.json");
    // Focus the tiled foot last and make the xterm the older of the two.
    ASSERT_TRUE(json.contains("[\n      6,\n      5\n     ]"));
    json.replace("[\n      6,\n      5\n     ]", "[\n      5,\n      6\n     ]");
    const auto l = parseSwayTree(json, logicalScreens);
    ASSERT_TRUE(l.has_value());
    // Tiled windows never cover floating ones, whatever the focus.
    EXPECT_EQ(ids(*l), (std::vector<uint32_t>{6, 9, 5}));

    // After a full screen on and off, f1 is focused after f2 but drawn below it: the
    // last of the floating nodes is on top.
    const auto after = parseSwayTree(fixture("floating-after-full-screen.json"), {});
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(ids(*after), (std::vector<uint32_t>{12, 11, 10}));
    EXPECT_EQ(*find(*after, 10)->bounds, QRectF(100, 123, 500, 300));
}

TEST(SwayTree, StackedAndTabbedContainersAreOneWindowWithAllTheirTitleBars) {
    struct Case {
        const char* fixture;
        int32_t shownPid;
    } cases[] = {{"stacked.json", 29518}, {"tabbed.json", 29518}, {"tabbed-switched.json", 29458}};
    for (const Case& c : cases) {
        const auto l = parseSwayTree(fixture(c.fixture), {});
        ASSERT_TRUE(l.has_value()) << c.fixture;
        // The container's id, whichever tab shows, and its top is the top title bar's
        // (the stacked bars at 23, 48 and 73, the tab bar at 23), just below the bar.
        ASSERT_EQ(ids(*l), (std::vector<uint32_t>{8})) << c.fixture;
        EXPECT_EQ(*l->windows[0].bounds, QRectF(0, 23, 1280, 777)) << c.fixture;
        EXPECT_EQ(l->windows[0].ownerPid, c.shownPid) << c.fixture;
    }

    // A split shown in a tab: its windows in front, the container's bars behind them.
    const QByteArray nested = R"({"type":"root","nodes":[{"type":"output","name":"A","rect":{"x":0,"y":0,"width":800,"height":600},
        "current_workspace":"1","nodes":[{"type":"workspace","name":"1","id":3,"layout":"tabbed","focus":[20,30],
        "rect":{"x":0,"y":0,"width":800,"height":600},"nodes":[
          {"type":"con","id":20,"layout":"splith","rect":{"x":0,"y":25,"width":800,"height":575},"focus":[21,22],"nodes":[
            {"type":"con","id":21,"pid":5,"app_id":"a","rect":{"x":0,"y":50,"width":400,"height":550},"deco_rect":{"x":0,"y":0,"width":400,"height":25}},
            {"type":"con","id":22,"pid":6,"app_id":"b","rect":{"x":400,"y":50,"width":400,"height":550},"deco_rect":{"x":400,"y":0,"width":400,"height":25}}]},
          {"type":"con","id":30,"pid":7,"app_id":"c","visible":false,"rect":{"x":0,"y":25,"width":800,"height":575},"deco_rect":{"x":400,"y":0,"width":400,"height":25}}]}]}]})";
    const auto l = parseSwayTree(nested, {});
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(ids(*l), (std::vector<uint32_t>{21, 22, 3}));
    EXPECT_EQ(*find(*l, 21)->bounds, QRectF(0, 25, 400, 575));
    EXPECT_EQ(*find(*l, 3)->bounds, QRectF(0, 0, 800, 600));
}

TEST(SwayTree, TheFrontMostWindowsAreKeptOfAHugeTree) {
    QByteArray windows;
    for (int i = 0; i < 3000; ++i) {
        if (i) windows += ',';
        windows += QStringLiteral(R"({"type":"floating_con","id":%1,"pid":9,"app_id":"a","rect":{"x":%2,"y":10,"width":100,"height":100}})")
                       .arg(100 + i)
                       .arg(i % 700)
                       .toUtf8();
    }
    const QByteArray tree = R"({"type":"root","nodes":[{"type":"output","name":"A","rect":{"x":0,"y":0,"width":800,"height":600},"nodes":[{"type":"workspace","name":"1","rect":{"x":0,"y":0,"width":800,"height":600},"floating_nodes":[)" +
                            windows + "]}]}]}";
    const auto l = parseSwayTree(tree, {});
    ASSERT_TRUE(l.has_value());
    ASSERT_EQ(l->windows.size(), maxSwayWindows);
    EXPECT_EQ(l->windows.front().number, 3099u) << "the one on top";
    EXPECT_EQ(l->windows.back().number, uint32_t(3100 - maxSwayWindows));
}

TEST(SwayTree, OutputsMapOntoTheXScreensThatStartWhereTheyDo) {
    const QByteArray json = fixture("two-outputs.json");
    struct Case {
        const char* what;
        std::vector<ScreenMapping> screens;
        QRectF second; // the xterm on the scale-2 output
    } cases[] = {
        {"XWayland in logical pixels", logicalScreens, QRectF(2020, 100, 488, 343)},
        // An XWayland that counts the scale-2 output in device pixels stretches it.
        {"XWayland in device pixels", {{QRect(0, 0, 1920, 1080), 1}, {QRect(1920, 0, 1920, 1080), 1}},
         QRectF(2120, 200, 976, 686)},
        // Qt at scale 2 on that output divides the distances from its corner.
        {"and Qt at scale 2 there", {{QRect(0, 0, 1920, 1080), 1}, {QRect(1920, 0, 1920, 1080), 2}},
         QRectF(2020, 100, 488, 343)},
        {"no screens known", {}, QRectF(2020, 100, 488, 343)},
    };
    for (auto& c : cases) {
        const auto l = parseSwayTree(json, c.screens);
        ASSERT_TRUE(l.has_value()) << c.what;
        EXPECT_EQ(*find(*l, 9)->bounds, c.second) << c.what;
        EXPECT_EQ(*find(*l, 6)->bounds, QRectF(716, 357, 488, 343)) << c.what;
    }
}

TEST(SwayTree, FullScreenWindowsAndBarsGoIntoTheDesktopState) {
    const auto l = parseSwayTree(fixture("full-screen-and-bar.json"), logicalScreens);
    ASSERT_TRUE(l.has_value());
    // The xterm behind the full-screen foot is not visible, but it is still there,
    // behind it, where it was (its snow stays with it).
    EXPECT_EQ(ids(*l), (std::vector<uint32_t>{5, 6, 9}));
    EXPECT_EQ(*find(*l, 6)->bounds, QRectF(716, 357, 488, 343));
    EXPECT_EQ(*find(*l, 5)->bounds, QRectF(0, 0, 1920, 1080)) << "no title bar on a full-screen window";
    EXPECT_EQ(l->desktop.fullScreen, (std::vector<QRectF>{QRectF(0, 0, 1920, 1080)}));
    EXPECT_EQ(l->desktop.reserved, (std::vector<QRectF>{QRectF(0, 1050, 1920, 30)}));
    EXPECT_EQ(l->desktop.panels, l->desktop.reserved);

    // Floating ones behind a full-screen floating one stay too, in their order.
    const auto f = parseSwayTree(fixture("floating-full-screen.json"), {});
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(ids(*f), (std::vector<uint32_t>{10, 12, 11}));
    EXPECT_EQ(f->desktop.fullScreen, (std::vector<QRectF>{QRectF(0, 0, 1280, 800)}));
}

TEST(SwayTree, RepliesThatAreNoTreeFailAndBadWindowsAreLeftOut) {
    for (const char* bad : {"", "not json", "[]", R"({"type":"output"})", R"({"type":"root","nodes":[3]})",
                            R"({"type":"root","nodes":[{"type":"output"}]} trailing)"})
        EXPECT_FALSE(parseSwayTree(bad, {}).has_value()) << bad;

    // Nesting beyond any real layout is refused, not walked.
    QByteArray deep;
    for (int i = 0; i < 100; ++i) deep += R"({"type":"con","id":1,"nodes":[)";
    deep += R"({"type":"con","id":2,"pid":5,"app_id":"x","rect":{"x":0,"y":0,"width":100,"height":100}})";
    for (int i = 0; i < 100; ++i) deep += "]}";
    const QByteArray wrapped = R"({"type":"root","nodes":[{"type":"output","name":"A","rect":{"x":0,"y":0,"width":800,"height":600},"nodes":[{"type":"workspace","name":"1","rect":{"x":0,"y":0,"width":800,"height":600},"nodes":[)" +
                               deep + "]}]}]}";
    EXPECT_FALSE(parseSwayTree(wrapped, {}).has_value());

    // Windows with rectangles that are not numbers, absurd or negative sizes, or ids
    // out of range are skipped; the good one stays.
    auto window = [](const char* id, const char* rect) {
        return QByteArray(R"({"type":"floating_con","id":)") + id + R"(,"pid":9,"app_id":"a","visible":true,"rect":)" +
               rect + "}";
    };
    const QByteArray windows = window("20", R"({"x":"0","y":0,"width":100,"height":100})") + "," +
                               window("21", R"({"x":0,"y":0,"width":-5,"height":100})") + "," +
                               window("22", R"({"x":1e300,"y":0,"width":100,"height":100})") + "," +
                               window("-4", R"({"x":0,"y":0,"width":100,"height":100})") + "," +
                               window("1.5", R"({"x":0,"y":0,"width":100,"height":100})") + "," +
                               window("23", R"({"x":10,"y":20,"width":100,"height":100})");
    const QByteArray tree = R"({"type":"root","nodes":[{"type":"output","name":"A","rect":{"x":0,"y":0,"width":800,"height":600},"nodes":[{"type":"workspace","name":"1","rect":{"x":0,"y":0,"width":800,"height":600},"floating_nodes":[)" +
                            windows + "]}]}]}";
    const auto l = parseSwayTree(tree, {});
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(ids(*l), (std::vector<uint32_t>{23}));
    EXPECT_EQ(*l->windows[0].bounds, QRectF(10, 20, 100, 100));
}

} // namespace
} // namespace snihoviia
