// The snihoviia program on a desktop of two screens, also while they change.
#include "harness/Desktop.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

// Readable rectangles and sizes in failure messages.
void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}
void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }

namespace snihoviia {
namespace {

using test::Desktop;
using test::snowShare;
using test::stripAbove;
using test::Freed;
using test::waitFor;

std::string describe(const std::vector<QRect>& rects) {
    std::ostringstream out;
    for (const QRect& r : rects) {
        out << " ";
        PrintTo(r, &out);
    }
    return rects.empty() ? " none" : out.str();
}

// The windows of process `pid` that bypass the window manager, are mapped and have
// an alpha channel, by their place on the root window, top-left first.
std::vector<QRect> overlaysOf(Desktop& desk, pid_t pid) {
    xcb_connection_t* c = desk.connection();
    Freed<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(c, xcb_query_tree(c, desk.root()), nullptr)};
    if (!tree) return {};
    const xcb_atom_t pidAtom = desk.atom("_NET_WM_PID");
    std::vector<QRect> out;
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i) {
        const xcb_window_t w = children[i];
        Freed<xcb_get_window_attributes_reply_t> a{
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr)};
        if (!a || !a->override_redirect || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        Freed<xcb_get_property_reply_t> p{xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
        if (!p || xcb_get_property_value_length(p.p) != 4 ||
            *static_cast<const uint32_t*>(xcb_get_property_value(p.p)) != uint32_t(pid))
            continue;
        Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)};
        if (g && g->depth == 32) out.emplace_back(g->x, g->y, g->width, g->height);
    }
    std::sort(out.begin(), out.end(), [](const QRect& a, const QRect& b) {
        return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
    });
    return out;
}

// Where the window manager put the managed windows of process `pid` (a wallpaper
// per screen), top-left first.
std::vector<QRect> managedOf(Desktop& desk, pid_t pid) {
    xcb_connection_t* c = desk.connection();
    Freed<xcb_get_property_reply_t> list{xcb_get_property_reply(
        c, xcb_get_property(c, 0, desk.root(), desk.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024),
        nullptr)};
    if (!list) return {};
    const xcb_atom_t pidAtom = desk.atom("_NET_WM_PID");
    std::vector<QRect> out;
    const auto* clients = static_cast<const xcb_window_t*>(xcb_get_property_value(list.p));
    for (int i = 0; i < xcb_get_property_value_length(list.p) / 4; ++i) {
        Freed<xcb_get_property_reply_t> p{xcb_get_property_reply(
            c, xcb_get_property(c, 0, clients[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
        if (!p || xcb_get_property_value_length(p.p) != 4 ||
            *static_cast<const uint32_t*>(xcb_get_property_value(p.p)) != uint32_t(pid))
            continue;
        if (const auto f = desk.frameOf(clients[i])) out.push_back(*f);
    }
    std::sort(out.begin(), out.end(), [](const QRect& a, const QRect& b) {
        return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
    });
    return out;
}

Desktop::Options twoScreens() {
    Desktop::Options o;
    o.screens = 2; // 1280 × 800 each: 0,0 and 1280,0
    return o;
}

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desk.skipReason().empty()) GTEST_SKIP() << desk.skipReason();
        ASSERT_TRUE(desk.ready()) << "no two-screen desktop; see " << desk.dir().toStdString();
    }

    // Garlands off: these cases judge the snow by its colour along the top edges.
    void startSnow(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                   const std::string& moreSettings = "") {
        const std::string config = desk.dir().toStdString() + "/config";
        std::filesystem::create_directories(config + "/snihoviia");
        std::ofstream(config + "/snihoviia/snihoviia.ini")
            << "[General]\nrate=100\ngarlands=false\nfir=false\n" << moreSettings;
        args.insert(args.begin(), SNIHOVIIA_BINARY);
        env["XDG_CONFIG_HOME"] = config;
        env["QT_QPA_PLATFORM"] = "";
        snow = desk.spawn(args, env, "snow.log");
    }
    QString log() const {
        QFile f(desk.dir() + "/snow.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Opens a window and returns its frame; empty if the window manager never framed it.
    QRect frameOfNew(QRect geometry, xcb_window_t* window = nullptr) {
        const xcb_window_t w = desk.openWindow(geometry);
        if (window) *window = w;
        const auto f = desk.frameOf(w);
        if (!f) ADD_FAILURE() << "window" << describe({geometry}) << " never framed";
        return f.value_or(QRect());
    }

    std::vector<QRect> overlays() { return overlaysOf(desk, snow); }
    // Waits until the program's overlays are exactly `want`; says what it saw if not.
    ::testing::AssertionResult overlaysBecome(const std::vector<QRect>& want, double seconds = 10) {
        std::vector<QRect> seen;
        if (waitFor([&] { return (seen = overlays()) == want; }, seconds))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "overlays" << describe(seen) << ", wanted"
                                             << describe(want) << "; log:\n"
                                             << log().toStdString();
    }
    // Waits until flakes fall on every one of `screens`: the program's overlays are on
    // screen and the compositor is done taking them on, as it may miss a change of
    // the screens that comes meanwhile (Desktop::changeScreens()).
    ::testing::AssertionResult snowFallsOn(const std::vector<QRect>& screens) {
        QImage shot;
        auto falls = [&] {
            shot = desk.screenshot();
            return std::all_of(screens.begin(), screens.end(),
                               [&](const QRect& s) { return snowShare(shot, s) > 0.0002; });
        };
        if (waitFor(falls, 10)) return ::testing::AssertionSuccess();
        std::string shares;
        for (const QRect& s : screens) shares += " " + std::to_string(snowShare(shot, s));
        return ::testing::AssertionFailure() << "no snow falling on" << describe(screens) << ":"
                                             << shares;
    }
    // Waits until snow lies on `frame`; a shallow strip for snow that is still collecting.
    ::testing::AssertionResult snowOn(const QRect& frame, int depth, double share,
                                      double seconds, const char* png) {
        QImage shot;
        const bool piled = waitFor(
            [&] {
                shot = desk.screenshot();
                return snowShare(shot, stripAbove(frame, depth)) > share;
            },
            seconds);
        shot.save(desk.dir() + "/" + png);
        if (piled) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "snow above" << describe({frame}) << ": " << snowShare(shot, stripAbove(frame, depth))
               << " (" << png << ")";
    }

    Desktop desk{twoScreens()};
    const QRect left = desk.initialScreen(0);
    const QRect right = desk.initialScreen(1);
    pid_t snow = -1;
};

TEST_F(ScreensTest, OneOverlayCoversEachScreen) {
    startSnow({"--debug"});
    EXPECT_TRUE(overlaysBecome({left, right}));
    EXPECT_TRUE(waitFor([&] { return log().contains("\nscreen 1: "); }, 5)) << log().toStdString();
    const QStringList lines = log().split('\n');
    EXPECT_TRUE(lines.contains("launch: screens=2")) << log().toStdString();
    for (const QString& l : lines) {
        if (l.startsWith("screen ")) {
            EXPECT_TRUE(l.contains(" size=1280x800 ")) << l.toStdString();
        }
    }
}

TEST_F(ScreensTest, PrefillPilesOnTheSecondScreenAndAlongBothBottoms) {
    const QRect onRight = frameOfNew(QRect(1280 + 300, 250, 480, 260));
    // Half on each screen: each overlay carries its own part of the pile.
    const QRect across = frameOfNew(QRect(1280 - 240, 470, 480, 200));
    startSnow({"--prefill"});
    const QRect leftBottom(0, 795, 1280, 5), rightBottom(1280, 795, 1280, 5);
    // Clear of the screens' shared edge by 40 px, where each part of the pile ends.
    const QRect acrossLeft(across.left() + 20, across.top() - 5, 1280 - 40 - across.left() - 20, 5);
    const QRect acrossRight(1280 + 40, across.top() - 5, across.right() - 20 - 1280 - 40, 5);
    QImage shot;
    const bool piled = waitFor(
        [&] {
            shot = desk.screenshot();
            return snowShare(shot, stripAbove(onRight)) > 0.8 && snowShare(shot, leftBottom) > 0.8 &&
                   snowShare(shot, rightBottom) > 0.8 && snowShare(shot, acrossLeft) > 0.8 &&
                   snowShare(shot, acrossRight) > 0.8;
        },
        10);
    shot.save(desk.dir() + "/prefill-two-screens.png");
    EXPECT_TRUE(piled) << "right window " << snowShare(shot, stripAbove(onRight)) << ", across "
                       << snowShare(shot, acrossLeft) << " | " << snowShare(shot, acrossRight)
                       << ", bottoms " << snowShare(shot, leftBottom) << " | "
                       << snowShare(shot, rightBottom);
    // Piled where the window is, not where it would be on the first screen.
    EXPECT_LT(snowShare(shot, stripAbove(onRight.translated(-1280, 0))), 0.3);
    EXPECT_LT(snowShare(shot, QRect(onRight.left() + 60, onRight.top() + 8, onRight.width() - 120, 4)),
              0.3)
        << "snow in the title bar";
}

TEST_F(ScreensTest, SecondScreenSwitchedOffAndOnAgain) {
    xcb_window_t w = XCB_NONE;
    const QRect frame = frameOfNew(QRect(1280 + 300, 250, 480, 260), &w);
    startSnow({"--prefill", "--debug"});
    ASSERT_TRUE(overlaysBecome({left, right}));
    ASSERT_TRUE(snowOn(frame, 5, 0.8, 8, "before-off.png"));

    ASSERT_TRUE(snowFallsOn({left, right}));
    ASSERT_TRUE(desk.switchScreenOff(1));
    EXPECT_EQ(desk.rootSize(), left.size());
    EXPECT_TRUE(overlaysBecome({left}));
    EXPECT_TRUE(desk.alive(snow)) << log().toStdString();
    ASSERT_TRUE(snowFallsOn({left}));
    desk.screenshot().save(desk.dir() + "/one-screen.png");

    ASSERT_TRUE(desk.placeScreen(1, right.topLeft()));
    EXPECT_EQ(desk.rootSize(), QSize(2560, 800));
    EXPECT_TRUE(overlaysBecome({left, right}));
    ASSERT_TRUE(desk.alive(snow)) << log().toStdString();

    // The window manager may have pulled the window onto the first screen meanwhile.
    ASSERT_EQ(desk.run({"xdotool", "windowmove", std::to_string(w), "1580", "250"}), 0);
    std::optional<QRect> back;
    ASSERT_TRUE(waitFor([&] { return (back = desk.frameOf(w)) && right.contains(*back); }, 5))
        << describe({back.value_or(QRect())});
    EXPECT_TRUE(snowOn(*back, 2, 0.3, 20, "on-again.png"));
}

// The primary screen goes; xrandr moves the other one to the origin, so one screen
// is removed while the one left changes its place and becomes the primary. Qt 6.4
// keeps that screen's old place; the program must not, for the snow nor for the
// wallpaper. At Qt's scale factor 2 too, where Qt maps window positions around each
// screen's corner.
class FirstScreenOff : public ScreensTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FirstScreenOff, LeavesTheOtherScreenSnowingInItsNewPlace) {
    startSnow({"--debug"}, {{"QT_SCALE_FACTOR", GetParam()}}, "wallpaper=photo:village.jpg\n");
    ASSERT_TRUE(overlaysBecome({left, right}));
    ASSERT_TRUE(snowFallsOn({left, right}));
    std::vector<QRect> wallpapers;
    EXPECT_TRUE(waitFor([&] { return (wallpapers = managedOf(desk, snow)) == std::vector{left, right}; }, 10))
        << "wallpapers" << describe(wallpapers);

    ASSERT_TRUE(desk.switchScreenOff(0));
    ASSERT_EQ(desk.rootSize(), left.size());
    EXPECT_TRUE(overlaysBecome({left}));
    ASSERT_TRUE(desk.alive(snow)) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return (wallpapers = managedOf(desk, snow)) == std::vector{left}; }, 10))
        << "wallpapers" << describe(wallpapers);

    // Where only the second screen was: snow there now lies in the first one's place.
    const QRect frame = frameOfNew(QRect(300, 250, 480, 260));
    EXPECT_TRUE(snowOn(frame, 2, 0.3, 20, "first-off.png"));
}

INSTANTIATE_TEST_SUITE_P(ScreensAtScale, FirstScreenOff, ::testing::Values("1", "2"),
                         [](const auto& info) { return std::string("x") + info.param; });

TEST_F(ScreensTest, SecondScreenMovedBelowTheFirst) {
    startSnow({"--debug"});
    ASSERT_TRUE(overlaysBecome({left, right}));
    ASSERT_TRUE(snowFallsOn({left, right}));

    ASSERT_TRUE(desk.placeScreen(1, QPoint(0, 800)));
    EXPECT_EQ(desk.rootSize(), QSize(1280, 1600));
    const QRect below(0, 800, 1280, 800);
    EXPECT_TRUE(overlaysBecome({left, below}));
    ASSERT_TRUE(desk.alive(snow)) << log().toStdString();

    const QRect frame = frameOfNew(QRect(400, 800 + 300, 480, 260));
    ASSERT_TRUE(below.contains(frame)) << describe({frame});
    EXPECT_TRUE(snowOn(frame, 2, 0.3, 20, "moved-below.png"));
}

} // namespace
} // namespace snihoviia
