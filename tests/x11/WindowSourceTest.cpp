// The X11 window list against real windows on a private desktop.
#include "harness/Desktop.h"

#include "windows/WindowTracker.h"
#include "x11/X11WindowSource.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace snihoviia {
namespace {

using test::Desktop;
using test::waitFor;

std::vector<uint32_t> ids(const std::vector<WinInfo>& list) {
    std::vector<uint32_t> out;
    for (const WinInfo& w : list) out.push_back(w.id);
    return out;
}

// What the tracker would publish from one read (our own pid is not filtered here).
std::vector<WinInfo> accepted(X11WindowSource& src) {
    const auto raw = src.readWindows();
    return raw ? WindowTracker::accept(*raw, -1) : std::vector<WinInfo>{};
}

std::string hex(uint32_t id) { return std::to_string(id); }

std::string shown(const std::optional<QRect>& r) {
    if (!r) return "none";
    return std::to_string(r->width()) + "x" + std::to_string(r->height()) + "+" + std::to_string(r->x()) +
           "+" + std::to_string(r->y());
}

class WindowSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desk.ready()) << "no private desktop; see " << desk.dir().toStdString();
        src = std::make_unique<X11WindowSource>(desk.display().c_str());
        ASSERT_TRUE(src->isConnected());
    }
    Desktop desk;
    std::unique_ptr<X11WindowSource> src;
};

TEST_F(WindowSourceTest, ListsFramedWindowsFrontMostFirst) {
    const auto a = desk.openWindow(QRect(100, 150, 400, 300));
    const auto b = desk.openWindow(QRect(600, 200, 300, 200));
    const auto small = desk.openWindow(QRect(300, 560, 100, 50));

    const std::vector<uint32_t> front{small, b, a};
    // A busy window manager may publish the stacking a moment after the windows map.
    std::optional<std::vector<RawWindow>> raw;
    waitFor([&] {
        raw = src->readWindows();
        return raw && raw->size() == 3 && *(*raw)[0].number == small && *(*raw)[2].number == a;
    }, 5);
    ASSERT_TRUE(raw.has_value());
    ASSERT_EQ(raw->size(), 3u);
    for (size_t i = 0; i < raw->size(); ++i) {
        const RawWindow& w = (*raw)[i];
        EXPECT_EQ(*w.number, front[i]);
        EXPECT_EQ(w.layer, 0);
        EXPECT_EQ(w.ownerPid, getpid());
        // The whole frame, title bar and borders included, as the manager placed it.
        const auto frame = desk.frameOf(*w.number);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(w.bounds->toRect(), *frame) << "window " << i;
        EXPECT_GT(frame->height(), 0);
    }
    const auto list = WindowTracker::accept(*raw, -1);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(list[0].isSurface) << "a 100 × 50 window hides snow but carries none";
    EXPECT_TRUE(list[1].isSurface);
    EXPECT_TRUE(list[2].isSurface);

    // Raised without moving: only the order changes.
    ASSERT_EQ(desk.run({"xdotool", "windowraise", hex(a)}), 0);
    EXPECT_TRUE(waitFor([&] { return ids(accepted(*src)) == std::vector<uint32_t>{a, small, b}; }, 5));

    // Owners: _NET_WM_PID where a window names one, else the X server's record of the
    // client that made it (X-Resource), here this process.
    auto foreign = Desktop::plan(QRect(700, 450, 300, 200));
    foreign.pid = 1;
    const auto named = desk.openWindow(foreign);
    auto silent = Desktop::plan(QRect(150, 500, 300, 200));
    silent.withPid = false;
    const auto unnamed = desk.openWindow(silent);
    std::optional<int32_t> namedOwner, unnamedOwner;
    waitFor([&] {
        raw = src->readWindows();
        namedOwner = unnamedOwner = std::nullopt;
        for (const RawWindow& w : raw ? *raw : std::vector<RawWindow>{}) {
            if (*w.number == named) namedOwner = w.ownerPid;
            if (*w.number == unnamed) unnamedOwner = w.ownerPid;
        }
        return namedOwner && unnamedOwner;
    }, 5);
    EXPECT_EQ(namedOwner, 1);
    EXPECT_EQ(unnamedOwner, getpid()) << "from X-Resource";
    // Our own windows cover what is behind them but carry no snow, also when only the
    // server knows they are ours.
    std::vector<uint32_t> surfaces;
    for (const WinInfo& w : WindowTracker::accept(*raw, getpid()))
        if (w.isSurface) surfaces.push_back(w.id);
    EXPECT_EQ(surfaces, (std::vector<uint32_t>{named}));
}

TEST_F(WindowSourceTest, LeavesOutWindowsThatShowNoSnow) {
    const auto normal = desk.openWindow(QRect(50, 80, 300, 200));
    const auto minimised = desk.openWindow(QRect(400, 80, 300, 200));
    const auto elsewhere = desk.openWindow(QRect(750, 80, 300, 200));
    auto faintPlan = Desktop::plan(QRect(50, 400, 300, 200));
    faintPlan.opacity = 0.05;
    const auto faint = desk.openWindow(faintPlan);
    auto dimPlan = Desktop::plan(QRect(400, 400, 300, 200));
    dimPlan.opacity = 0.1;
    const auto dim = desk.openWindow(dimPlan);
    auto dock = Desktop::plan(QRect(0, 760, 1280, 40));
    dock.type = "_NET_WM_WINDOW_TYPE_DOCK";
    desk.openWindow(dock);
    ASSERT_EQ(desk.run({"xdotool", "windowminimize", hex(minimised)}), 0);
    ASSERT_EQ(desk.run({"xdotool", "set_desktop_for_window", hex(elsewhere), "1"}), 0);

    // Opacity 0.1 stays (the limit is below 0.1); the dock is not at the normal layer.
    const std::vector<uint32_t> expected{dim, normal};
    EXPECT_TRUE(waitFor([&] { return ids(accepted(*src)) == expected; }, 5))
        << "got " << ::testing::PrintToString(ids(accepted(*src)));
    const auto raw = src->readWindows();
    ASSERT_TRUE(raw.has_value());
    for (const RawWindow& w : *raw) {
        if (*w.number == faint) {
            EXPECT_NEAR(w.alpha.value_or(1), 0.05, 1e-6);
        } else if (*w.number == dim) {
            EXPECT_NEAR(w.alpha.value_or(1), 0.1, 1e-6);
        } else if (*w.number == normal) {
            EXPECT_FALSE(w.alpha.has_value());
        }
    }

    // Back on this desktop and restored: listed again.
    ASSERT_EQ(desk.run({"xdotool", "set_desktop_for_window", hex(elsewhere), "0"}), 0);
    ASSERT_EQ(desk.run({"xdotool", "windowactivate", hex(minimised)}), 0);
    EXPECT_TRUE(waitFor([&] { return accepted(*src).size() == 4; }, 5));
}

TEST_F(WindowSourceTest, WindowsThatVanishDuringAReadAreSkipped) {
    const auto keep = desk.openWindow(QRect(40, 40, 200, 100));
    std::vector<xcb_window_t> gone;
    for (int i = 0; i < 12; ++i) gone.push_back(desk.openWindow(QRect(300 + 20 * i, 300, 200, 100)));
    // Destroyed at once: the manager's list still names them when the read starts.
    for (xcb_window_t w : gone) {
        desk.closeWindow(w);
        const auto raw = src->readWindows();
        ASSERT_TRUE(raw.has_value());
        bool sawKeep = false;
        for (const RawWindow& r : *raw) {
            EXPECT_NE(*r.number, w);
            sawKeep = sawKeep || *r.number == keep;
        }
        EXPECT_TRUE(sawKeep);
    }
}

TEST_F(WindowSourceTest, LeftButtonFromThePointer) {
    EXPECT_FALSE(src->leftButtonDown());
    ASSERT_EQ(desk.run({"xdotool", "mousemove", "640", "400", "mousedown", "1"}), 0);
    EXPECT_TRUE(waitFor([&] { return src->leftButtonDown(); }, 2));
    ASSERT_EQ(desk.run({"xdotool", "mouseup", "1"}), 0);
    EXPECT_TRUE(waitFor([&] { return !src->leftButtonDown(); }, 2));
}

TEST_F(WindowSourceTest, SeesTheCompositingManagerComeAndGo) {
    EXPECT_TRUE(src->compositorRunning());
    desk.stopCompositor();
    EXPECT_TRUE(waitFor([&] { return !src->compositorRunning(); }, 5));
    ASSERT_TRUE(desk.startCompositor());
    EXPECT_TRUE(src->compositorRunning());
}

// i3 publishes no frame extents: the frame is the client's ancestor below the root.
// Restarted, it lets go of every client (they hang from the root a moment) and frames
// them anew; reads all through that end on the new frames.
TEST(WindowSourceWithoutExtents, FollowsFramesAcrossAManagerRestart) {
    if (std::system("command -v i3 >/dev/null && command -v i3-msg >/dev/null") != 0)
        GTEST_SKIP() << "i3 is not installed";
    const std::string conf = std::filesystem::temp_directory_path() / "snihoviia-i3-source.conf";
    std::ofstream(conf) << "# i3 config file (v4)\nfont pango:monospace 9\n";
    Desktop::Options o;
    o.windowManager = {"i3", "-c", conf};
    o.compositor = false;
    o.frameExtents = false;
    Desktop desk(o);
    ASSERT_TRUE(desk.ready()) << desk.dir().toStdString();
    X11WindowSource src(desk.display().c_str());
    const auto a = desk.openWindow(QRect(100, 150, 400, 300));
    const auto b = desk.openWindow(QRect(600, 200, 300, 200));
    auto boundsOf = [&](xcb_window_t w) -> std::optional<QRect> {
        const auto raw = src.readWindows();
        for (const RawWindow& r : raw ? *raw : std::vector<RawWindow>{})
            if (*r.number == w) return r.bounds->toRect();
        return std::nullopt;
    };
    auto onFrames = [&] {
        const auto fa = desk.frameOf(a), fb = desk.frameOf(b);
        return fa && fb && boundsOf(a) == fa && boundsOf(b) == fb;
    };
    ASSERT_TRUE(waitFor(onFrames, 10)) << "not on i3's frames before the restart";

    // Read all the time while it restarts. The moment the clients hang unframed is short
    // and a read may fall either side of it; a new frame window proves the restart too.
    const auto oldFrame = desk.frameWindowOf(a);
    ASSERT_TRUE(oldFrame.has_value());
    const pid_t restart = desk.spawn({"i3-msg", "restart"}, {}, "restart.log");
    bool restarted = false;
    waitFor(
        [&] {
            const auto ba = boundsOf(a);
            const auto frame = desk.frameWindowOf(a);
            restarted = restarted || !frame || *frame != *oldFrame;
            return restarted && ba && frame && desk.frameOf(a) == ba;
        },
        10);
    desk.end(restart);
    EXPECT_TRUE(restarted) << "i3 did not frame the client anew";
    EXPECT_TRUE(waitFor(onFrames, 10)) << "a: " << shown(boundsOf(a)) << " frame "
                                       << shown(desk.frameOf(a)) << "; b: " << shown(boundsOf(b))
                                       << " frame " << shown(desk.frameOf(b));
}

} // namespace
} // namespace snihoviia
