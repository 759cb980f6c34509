// The snihoviia program on a private desktop, judged by screenshots.
#include "harness/Desktop.h"

#include "x11/X11WindowSource.h"

#include <QFile>
#include <QPainter>
#include <QRegion>
#include <QRegularExpression>

#include <xcb/shape.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace snihoviia {
namespace {

using test::Desktop;
using test::snowShare;
using test::stripAbove;
using test::waitFor;

class ProgramTest : public ::testing::Test {
protected:
    explicit ProgramTest(Desktop::Options options = {}) : desk(options) {}
    void SetUp() override { ASSERT_TRUE(desk.ready()) << desk.dir().toStdString(); }

    // Starts the program with a settings file of its own; garlands off by default, as
    // these cases judge the snow by its colour along the top edges.
    pid_t startSnow(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                    const std::string& ini = "[General]\nrate=100\ngarlands=false\nfir=false\n") {
        const std::string config = desk.dir().toStdString() + "/config";
        std::filesystem::create_directories(config + "/snihoviia");
        std::ofstream(config + "/snihoviia/snihoviia.ini") << ini;
        env["XDG_CONFIG_HOME"] = config;
        env["QT_QPA_PLATFORM"] = "";
        args.insert(args.begin(), SNIHOVIIA_BINARY);
        snow = desk.spawn(args, env, "snow.log");
        return snow;
    }
    QString log() const {
        QFile f(desk.dir() + "/snow.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool logHas(const QString& text) const { return log().contains(text); }
    // Waits until snow lies above `frame` and along the bottom; keeps the last screenshot.
    ::testing::AssertionResult piledOnAndAlongTheBottom(const QRect& frame, const char* png) {
        QImage shot;
        const bool piled = waitFor(
            [&] {
                shot = desk.screenshot();
                return snowShare(shot, stripAbove(frame)) > 0.8 &&
                       snowShare(shot, QRect(0, 795, 1280, 5)) > 0.8;
            },
            8);
        shot.save(desk.dir() + "/" + png);
        if (piled) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "above the window " << snowShare(shot, stripAbove(frame))
                                             << ", bottom " << snowShare(shot, QRect(0, 795, 1280, 5));
    }

    Desktop desk;
    pid_t snow = -1;
};

TEST_F(ProgramTest, PrefillPilesSnowOnWindowTopsAndAlongTheBottom) {
    const auto a = desk.openWindow(QRect(100, 200, 420, 260));
    const auto b = desk.openWindow(QRect(640, 360, 500, 240));
    const QRect fa = *desk.frameOf(a);
    const QRect fb = *desk.frameOf(b);
    startSnow({"--prefill", "--debug"});
    const QRect bottom(0, 795, 1280, 5);
    QImage shot;
    const bool piled = waitFor(
        [&] {
            shot = desk.screenshot();
            return snowShare(shot, stripAbove(fa)) > 0.8 && snowShare(shot, stripAbove(fb)) > 0.8 &&
                   snowShare(shot, bottom) > 0.8;
        },
        8);
    shot.save(desk.dir() + "/prefill.png");
    EXPECT_TRUE(piled) << "window a " << snowShare(shot, stripAbove(fa)) << ", b "
                       << snowShare(shot, stripAbove(fb)) << ", bottom " << snowShare(shot, bottom);
    // No snow is drawn into a window's title bar below its top edge.
    EXPECT_LT(snowShare(shot, QRect(fa.left() + 60, fa.top() + 8, fa.width() - 120, 4)), 0.3);

    // The overlay itself is not one of the windows.
    X11WindowSource src(desk.display().c_str());
    const auto raw = src.readWindows();
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->size(), 2u);
    for (const RawWindow& w : *raw) EXPECT_NE(w.ownerPid, snow);

    EXPECT_TRUE(waitFor([&] { return logHas("\nscreen 0: "); }, 5));
    const QStringList lines = log().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.contains("launch: screens=1")) << log().toStdString();
    static const QRegularExpression report(
        "^screen 0: frames=\\d+ pileDraws=\\d+ windowReads=\\d+ idlePauses=\\d+ busyBecause=snow on "
        "size=1280x800 flakes=\\d+ ledges=3 windows=2 garlands=\\d+ driftOnWindows=\\d+\\.\\d "
        "driftAtBottom=\\d+\\.\\d driftOnDocks=\\d+\\.\\d paused=false fps=30$");
    bool matched = false;
    for (const QString& l : lines) matched = matched || report.match(l).hasMatch();
    EXPECT_TRUE(matched) << log().toStdString();
}

TEST_F(ProgramTest, ScaleTwoDrawsAtDevicePixelsWhereTheWindowsAre) {
    const auto a = desk.openWindow(QRect(120, 240, 480, 260));
    const QRect fa = *desk.frameOf(a);
    const std::string png = desk.dir().toStdString() + "/snapshot.png";
    startSnow({"--prefill", "--snapshot", png}, {{"QT_SCALE_FACTOR", "2"}});
    EXPECT_TRUE(piledOnAndAlongTheBottom(fa, "scale2.png"));
    // Qt sees a 640 × 400 screen; the snapshot is of its 1280 × 800 device pixels.
    EXPECT_TRUE(waitFor([&] { return logHas("snapshot: saved 1280x800 -> " + QString::fromStdString(png)); }, 12))
        << log().toStdString();
    const QImage saved(QString::fromStdString(png));
    EXPECT_EQ(saved.size(), QSize(1440, 900));
}

TEST_F(ProgramTest, MovedWindowDropsItsPileAndCollectsSnowAtItsNewPlace) {
    const auto a = desk.openWindow(QRect(100, 200, 420, 260));
    const QRect old = *desk.frameOf(a);
    startSnow({"--prefill"});
    ASSERT_TRUE(waitFor([&] { return snowShare(desk.screenshot(), stripAbove(old)) > 0.8; }, 8));

    ASSERT_EQ(desk.run({"xdotool", "windowmove", std::to_string(a), "700", "120"}), 0);
    // Within a second the pile is gone from the old place and its snow falls there
    // as debris: far more snow in the emptied area than the falling flakes bring.
    const QRect emptied(old.left(), old.top() + 10, old.width(), 120);
    const QRect quiet(700, 500, old.width(), 120); // open desktop, only falling snow
    // The falling snow's share is averaged over the same screenshots: one picture of
    // the quiet area can catch a crystal passing and look like debris.
    double fallingSum = 0;
    int shots = 0;
    double mostDebris = 0;
    bool pileGone = false;
    waitFor(
        [&] {
            const QImage img = desk.screenshot();
            fallingSum += snowShare(img, quiet);
            ++shots;
            mostDebris = std::max(mostDebris, snowShare(img, emptied));
            pileGone = pileGone || snowShare(img, stripAbove(old)) < 0.3;
            return false;
        },
        1.0);
    EXPECT_TRUE(pileGone);
    const double falling = shots ? fallingSum / shots : 0;
    // The debris' peak against the falling snow's mean: 3.3 to 6 times it in fresh-clone
    // runs (a loaded machine shows more falling snow), so 2.5 leaves a margin below.
    EXPECT_GT(mostDebris, std::max(0.008, 2.5 * falling)) << "falling snow alone: " << falling << " over " << shots;

    const QRect moved = *desk.frameOf(a);
    ASSERT_NE(moved, old);
    EXPECT_TRUE(waitFor([&] { return snowShare(desk.screenshot(), stripAbove(moved, 2)) > 0.3; }, 15))
        << snowShare(desk.screenshot(), stripAbove(moved, 2));
}

// With snow off the scene pauses once its garlands hang; a window moved then is
// followed at once, as the window source tells of the move: the garland along its
// top starts to go well within the safety net's few seconds. Twice, as a move that
// went untold would still be caught by a safety tick now and then.
TEST_F(ProgramTest, PausedSceneFollowsAMovedWindowAtOnce) {
    const auto a = desk.openWindow(QRect(200, 200, 420, 260));
    startSnow({"--debug"}, {}, "[General]\nenabled=false\ngarlands=true\nfir=false\n");
    xcb_window_t overlay = XCB_NONE;
    ASSERT_TRUE(waitFor([&] { return (overlay = desk.overlayOf(snow)) != XCB_NONE; }, 10));
    for (int move = 0; move < 2; ++move) {
        const QRect f = *desk.frameOf(a);
        const QRect band(f.left() - 40, f.top() - 20, f.width() + 80, 80);
        auto hung = [&](const QImage& img) {
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) > 0) return true;
            return false;
        };
        // Paused: said after the garland along the top stopped changing.
        QImage still;
        ASSERT_TRUE(waitFor([&] { return hung(still = desk.windowImage(overlay, band)); }, 10));
        qsizetype said = log().count("paused=true");
        ASSERT_TRUE(waitFor(
            [&] {
                const QImage now = desk.windowImage(overlay, band);
                if (now != still) {
                    still = now;
                    said = log().count("paused=true");
                    return false;
                }
                return log().count("paused=true") > said;
            },
            15))
            << log().toStdString();
        const int x = f.left() + (move == 0 ? 60 : -60);
        ASSERT_EQ(desk.run({"xdotool", "windowmove", std::to_string(a), std::to_string(x),
                            std::to_string(f.top())}),
                  0);
        EXPECT_TRUE(waitFor([&] { return desk.windowImage(overlay, band) != still; }, 1.5))
            << "move " << move + 1;
    }
}

TEST_F(ProgramTest, ClicksAndTypingReachTheWindowsUnderTheSnow) {
    const std::string marker = desk.dir().toStdString() + "/typed";
    const auto before = desk.stacking();
    desk.spawn({"xterm", "-fa", "Monospace", "-geometry", "80x20+200+150", "-e", "bash", "--norc"});
    xcb_window_t term = XCB_NONE;
    ASSERT_TRUE(waitFor(
        [&] {
            for (xcb_window_t w : desk.stacking())
                if (std::find(before.begin(), before.end(), w) == before.end()) term = w;
            return term != XCB_NONE;
        },
        10));
    auto clickable = Desktop::plan(QRect(800, 450, 300, 200));
    clickable.selectButtons = true;
    const auto target = desk.openWindow(clickable);
    startSnow({"--debug"});
    ASSERT_TRUE(waitFor([&] { return logHas("\nscreen 0: "); }, 10)) << log().toStdString();

    // The window opened last has the focus; a click on the terminal must reach it.
    ASSERT_EQ(desk.run({"xdotool", "mousemove", "400", "300", "click", "1"}), 0);
    ASSERT_EQ(desk.run({"xdotool", "type", "--delay", "20", "touch " + marker + "\n"}), 0);
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(marker); }, 5));

    ASSERT_EQ(desk.run({"xdotool", "mousemove", "950", "550", "click", "1"}), 0);
    EXPECT_TRUE(waitFor([&] { return desk.sawButtonPress(target); }, 3));

    // The raised terminal is still under the snow: flakes show over its dark area.
    const QRect inside = desk.frameOf(term)->adjusted(10, 40, -10, -10);
    EXPECT_TRUE(waitFor([&] { return snowShare(desk.screenshot(), inside) > 0.0005; }, 5));
}

// Where a window lies among the root's children, bottom to top: that of its
// top-level ancestor (the manager's frame); -1 when it is not there.
int stackIndex(Desktop& desk, xcb_window_t w) {
    xcb_connection_t* c = desk.connection();
    for (int depth = 0; depth < 8; ++depth) {
        test::Freed<xcb_query_tree_reply_t> up{xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)};
        if (!up) return -1;
        if (up->parent == desk.root()) break;
        w = up->parent;
    }
    test::Freed<xcb_query_tree_reply_t> t{xcb_query_tree_reply(c, xcb_query_tree(c, desk.root()), nullptr)};
    if (!t) return -1;
    const xcb_window_t* kids = xcb_query_tree_children(t.p);
    for (int i = 0; i < xcb_query_tree_children_length(t.p); ++i)
        if (kids[i] == w) return i;
    return -1;
}

// The snow lies one step above the topmost ordinary window, however the stack
// changes (a window opened later, one raised), and everything else stays above it:
// a dock, a menu open before the program started and one opened after. Judged from
// the stacking and from screenshots: no flake over the menus or the dock.
TEST_F(ProgramTest, SnowLiesRightAboveTheTopmostOrdinaryWindowBelowDocksAndMenus) {
    const auto a = desk.openWindow(QRect(100, 200, 420, 260));
    auto dockPlan = Desktop::plan(QRect(0, 0, 1280, 40));
    dockPlan.type = "_NET_WM_WINDOW_TYPE_DOCK";
    dockPlan.colour = 0x505a64;
    const auto dock = desk.openWindow(dockPlan);
    auto menuPlan = Desktop::plan(QRect(560, 240, 220, 260));
    menuPlan.overrideRedirect = true;
    menuPlan.colour = 0x505a64;
    const auto menu = desk.openWindow(menuPlan);
    startSnow({"--prefill"});
    xcb_window_t overlay = XCB_NONE;
    ASSERT_TRUE(waitFor([&] { return (overlay = desk.overlayOf(snow)) != XCB_NONE; }, 10));
    auto rightAbove = [&](xcb_window_t w) {
        return waitFor([&] { return stackIndex(desk, overlay) == stackIndex(desk, w) + 1; }, 5);
    };
    // Once the compositor shows them (mapped is not yet painted).
    auto painted = [&](const QImage& shot, const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); y += 4)
            for (int x = r.left(); x <= r.right(); x += 4) n += (shot.pixel(x, y) & 0xffffff) == 0x505a64;
        return n > 0.9 * (r.width() / 4) * (r.height() / 4);
    };
    auto clearOf = [&](const std::vector<QRect>& areas, const char* png) {
        waitFor(
            [&] {
                const QImage shot = desk.screenshot();
                return std::all_of(areas.begin(), areas.end(), [&](const QRect& r) { return painted(shot, r); });
            },
            5);
        QImage shot;
        double most = 0;
        for (int i = 0; i < 8; ++i) {
            shot = desk.screenshot();
            for (const QRect& r : areas) most = std::max(most, snowShare(shot, r));
        }
        shot.save(desk.dir() + "/" + png);
        return most;
    };
    EXPECT_TRUE(rightAbove(a)) << "overlay at " << stackIndex(desk, overlay) << ", the window at "
                               << stackIndex(desk, a);
    EXPECT_GT(stackIndex(desk, dock), stackIndex(desk, overlay));
    EXPECT_GT(stackIndex(desk, menu), stackIndex(desk, overlay));
    const QRect inA = desk.frameOf(a)->adjusted(10, 40, -10, -10);
    ASSERT_TRUE(waitFor([&] { return snowShare(desk.screenshot(), inA) > 0.0005; }, 8)) << "no snow at all";
    EXPECT_EQ(clearOf({QRect(560, 240, 220, 260), QRect(0, 0, 1280, 40)}, "menu-and-dock.png"), 0);

    // A window opened later, and a menu.
    const auto b = desk.openWindow(QRect(640, 380, 500, 300));
    EXPECT_TRUE(rightAbove(b)) << "overlay at " << stackIndex(desk, overlay) << ", the later window at "
                               << stackIndex(desk, b);
    menuPlan.geometry = QRect(700, 420, 200, 240);
    const auto later = desk.openWindow(menuPlan);
    EXPECT_GT(stackIndex(desk, later), stackIndex(desk, overlay));
    EXPECT_GT(stackIndex(desk, menu), stackIndex(desk, overlay));
    EXPECT_EQ(clearOf({QRect(560, 240, 220, 260), QRect(700, 420, 200, 240)}, "later-menu.png"), 0);

    // A notification the manager keeps above: left out of the snow's shape as well, for
    // compositors that draw every window bypassing the manager above the managed ones.
    auto notePlan = Desktop::plan(QRect(900, 60, 300, 90));
    notePlan.type = "_NET_WM_WINDOW_TYPE_NOTIFICATION";
    const auto note = desk.openWindow(notePlan);
    const QRect noteFrame = *desk.frameOf(note);
    auto shapeOf = [&] {
        xcb_connection_t* c = desk.connection();
        test::Freed<xcb_shape_get_rectangles_reply_t> r{xcb_shape_get_rectangles_reply(
            c, xcb_shape_get_rectangles(c, overlay, XCB_SHAPE_SK_BOUNDING), nullptr)};
        QRegion region;
        if (!r) return region;
        const xcb_rectangle_t* k = xcb_shape_get_rectangles_rectangles(r.p);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r.p); ++i)
            region += QRect(k[i].x, k[i].y, k[i].width, k[i].height);
        return region;
    };
    EXPECT_TRUE(waitFor([&] { return !shapeOf().intersects(noteFrame); }, 5))
        << "the notification's frame is still inside the snow's shape";
    EXPECT_TRUE(shapeOf().contains(desk.frameOf(b)->center())) << "ordinary windows are not cut out";
    desk.closeWindow(note);
    EXPECT_TRUE(waitFor([&] { return shapeOf().contains(noteFrame.center()); }, 5)) << "not given back";

    // The first window raised: the snow follows it up, below the menus still.
    ASSERT_EQ(desk.run({"wmctrl", "-i", "-a", std::to_string(a)}), 0);
    EXPECT_TRUE(waitFor([&] { return stackIndex(desk, a) > stackIndex(desk, b); }, 5));
    EXPECT_TRUE(rightAbove(a)) << "overlay at " << stackIndex(desk, overlay) << ", the raised window at "
                               << stackIndex(desk, a);
    EXPECT_GT(stackIndex(desk, later), stackIndex(desk, overlay));
    EXPECT_GT(stackIndex(desk, dock), stackIndex(desk, overlay));
}

// A window raised by a click covers the pile and garland of the window it came in
// front of from the next frame on (they used to show over it for about 0.7 s). The
// overlay's own pixels over the raised window tell, whatever the compositor shows.
TEST_F(ProgramTest, AWindowRaisedByAClickCoversTheSnowBehindItInTheNextFrame) {
    const auto raised = desk.openWindow(QRect(300, 250, 640, 320));
    const auto behind = desk.openWindow(QRect(200, 340, 600, 300)); // in front for now
    startSnow({"--prefill"}, {}, "[General]\nrate=30\ngarlands=true\nfir=true\n");
    xcb_window_t overlay = XCB_NONE;
    ASSERT_TRUE(waitFor([&] { return (overlay = desk.overlayOf(snow)) != XCB_NONE; }, 10));
    const QRect top = *desk.frameOf(behind);
    const QRect cover = *desk.frameOf(raised);
    // The band along the lower window's top edge that the raised one will cover:
    // pile above the edge, garland on it.
    const QRect band(cover.left() + 30, top.top() - 8, top.right() - cover.left() - 60, 20);
    // Columns of the band with something opaque: a pile or garland fills nearly all,
    // falling flakes few.
    auto filled = [&] {
        const QImage img = desk.windowImage(overlay, band);
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (qAlpha(img.pixel(x, y)) > 100) {
                    ++n;
                    break;
                }
        return double(n) / std::max(1, img.width());
    };
    ASSERT_TRUE(waitFor([&] { return filled() > 0.8; }, 10)) << "no pile and garland on the lower window: " << filled();
    // Until its garland hangs and nothing more is due.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_GT(filled(), 0.8);

    const QPoint click(cover.right() - 30, cover.bottom() - 30); // on the raised one alone
    ASSERT_EQ(desk.run({"xdotool", "mousemove", std::to_string(click.x()), std::to_string(click.y()), "click", "1"}), 0);
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(waitFor([&] { return stackIndex(desk, raised) > stackIndex(desk, behind); }, 5)) << "not raised";
    const auto from = Clock::now();
    double left = 1;
    waitFor([&] { return (left = filled()) < 0.3; }, 2);
    const double took = std::chrono::duration<double>(Clock::now() - from).count();
    desk.screenshot().save(desk.dir() + "/raised.png");
    // A frame at 60 fps, the read that tells of the raise, and the time to ask: well
    // under the 0.35 s the scene waits before it sheds covered snow.
    EXPECT_LT(took, 0.15) << "the covered pile and garland still drawn over the raised window after " << took
                          << " s (filled " << left << ")";
    EXPECT_EQ(stackIndex(desk, overlay), stackIndex(desk, raised) + 1);
}

// A server that cannot share our memory (as a remote one): frames go in requests.
class ProgramWithoutSharedMemory : public ProgramTest {
protected:
    static Desktop::Options noSharedMemory() {
        Desktop::Options o;
        o.sharedMemory = false;
        return o;
    }
    ProgramWithoutSharedMemory() : ProgramTest(noSharedMemory()) {}
};

TEST_F(ProgramWithoutSharedMemory, PilesAndFallingSnowStillReachTheScreen) {
    ASSERT_NE(desk.run({"sh", "-c", "xdpyinfo | grep -q MIT-SHM"}), 0) << "the server offers MIT-SHM";
    const auto a = desk.openWindow(QRect(100, 200, 420, 260));
    const QRect fa = *desk.frameOf(a);
    startSnow({"--prefill"});
    EXPECT_TRUE(piledOnAndAlongTheBottom(fa, "no-shm.png"));
    // The flakes keep moving on the open desktop.
    const QRect open(700, 60, 500, 300);
    const QImage first = desk.screenshot().copy(open);
    EXPECT_TRUE(waitFor([&] { return desk.screenshot().copy(open) != first; }, 3));
}

// A logout sends SIGTERM, a terminal's Ctrl+C SIGINT: either one ends the program
// through its own quit, with status 0 and at once, not by the signal's default action
// (which a test sees as no exit status).
TEST_F(ProgramTest, TermAndInterruptQuitPromptlyThroughTheEventLoop) {
    for (const int sig : {SIGTERM, SIGINT}) {
        const std::string name = sig == SIGTERM ? "SIGTERM" : "SIGINT";
        const pid_t pid = startSnow({"--debug"});
        ASSERT_GT(pid, 0);
        // Running: its first report is out and the overlay draws snow.
        ASSERT_TRUE(waitFor([&] { return logHas("paused=false"); }, 15)) << log().toStdString();
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(pid, sig), 0);
        EXPECT_TRUE(waitFor([&] { return !desk.alive(pid); }, 5)) << name;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(desk.end(pid), 0) << name << " did not end through the quit path";
        EXPECT_LT(seconds, 1.0) << name;
        std::printf("%s: ended after %.3f s\n", name.c_str(), seconds);
        QFile::remove(desk.dir() + "/snow.log");
    }
}

TEST(ProgramWithoutCompositor, HiddenWhileNoneRunsAndBackWhenOneStartsOrRestarts) {
    Desktop::Options noCompositor;
    noCompositor.compositor = false;
    // fluxbox where it is installed: a manager people run without a compositor.
    const bool fluxbox = std::system("command -v fluxbox >/dev/null 2>&1") == 0;
    if (fluxbox) noCompositor.windowManager = {"fluxbox"};
    Desktop desk(noCompositor);
    ASSERT_TRUE(desk.ready());
    // Its own light wallpaper would read as snow.
    if (fluxbox) {
        ASSERT_EQ(desk.run({"xsetroot", "-solid", "#34405a"}), 0);
    }
    const auto window = desk.openWindow(QRect(100, 200, 420, 260));
    const QRect frame = *desk.frameOf(window);
    // Snow on the open desktop, leaving out the window's light title bar and edges
    // and what is bright before the program starts (a toolbar's text).
    double before = 0;
    auto desktopSnow = [&](QImage img) {
        QPainter p(&img);
        p.fillRect(frame.adjusted(-2, -2, 2, 2), Qt::black);
        if (fluxbox) p.fillRect(0, img.height() - 24, img.width(), 24, Qt::black); // its toolbar, our tray icon
        p.end();
        return std::max(0.0, snowShare(img, img.rect()) - before);
    };
    ASSERT_TRUE(waitFor([&] { return desk.frameOf(window).has_value(); }, 5));
    before = desktopSnow(desk.screenshot());
    const std::string config = desk.dir().toStdString() + "/config";
    desk.spawn({SNIHOVIIA_BINARY, "--debug"},
               {{"XDG_CONFIG_HOME", config}, {"QT_QPA_PLATFORM", ""}},
               "snow.log");
    auto log = [&] {
        QFile f(desk.dir() + "/snow.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(waitFor([&] { return log().contains("\nscreen 0: "); }, 10)) << log().toStdString();
    EXPECT_EQ(log().count("no compositing manager"), 1) << log().toStdString();
    auto blackShare = [](const QImage& img) {
        int black = 0;
        for (int y = 0; y < img.height(); y += 4)
            for (int x = 0; x < img.width(); x += 4)
                if (qGray(img.pixel(x, y)) < 12) ++black;
        return double(black) / ((img.height() / 4) * (img.width() / 4));
    };
    QImage shot = desk.screenshot();
    shot.save(desk.dir() + "/no-compositor.png");
    EXPECT_LT(blackShare(shot), 0.01);
    EXPECT_EQ(desktopSnow(shot), 0) << "nothing is drawn without a compositor; frame "
                                    << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                    << frame.height() << " now " << desk.frameOf(window)->width();

    ASSERT_TRUE(desk.startCompositor());
    // Falling flakes on the open desktop, and the scene running.
    EXPECT_TRUE(waitFor([&] { return desktopSnow(desk.screenshot()) > 0.0002; }, 6));
    EXPECT_TRUE(waitFor([&] { return log().contains("paused=false"); }, 4));
    EXPECT_LT(blackShare(desk.screenshot()), 0.01);

    // The compositor stops while the program runs: no black screen, the snow goes
    // and the line is said once more.
    desk.stopCompositor();
    EXPECT_TRUE(waitFor([&] { return log().count("no compositing manager") == 2; }, 6)) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return desktopSnow(desk.screenshot()) == 0; }, 6));
    shot = desk.screenshot();
    shot.save(desk.dir() + "/compositor-stopped.png");
    EXPECT_LT(blackShare(shot), 0.01);

    // It starts again, and then is restarted at once: snow, and never a black screen
    // once the new one paints.
    for (const std::string how : {"started-again", "restarted-at-once"}) {
        if (how == "restarted-at-once") desk.stopCompositor();
        ASSERT_TRUE(desk.startCompositor()) << how;
        double black = 1, snow = 0;
        EXPECT_TRUE(waitFor(
            [&] {
                shot = desk.screenshot();
                black = blackShare(shot);
                snow = desktopSnow(shot);
                return black < 0.01 && snow > 0.0002;
            },
            8))
            << how << ": black " << black << ", snow " << snow;
        shot.save(desk.dir() + "/compositor-" + QString::fromStdString(how) + ".png");
    }
}

TEST(ProgramWithoutDisplay, SaysSoInOneLineAndFails) {
    Desktop::Options small;
    small.size = QSize(320, 240);
    small.compositor = false;
    Desktop desk(small);
    ASSERT_TRUE(desk.ready());
    const pid_t pid = desk.spawn({SNIHOVIIA_BINARY}, {{"DISPLAY", ":65000"}}, "nodisplay.log");
    int status = -2;
    ASSERT_TRUE(waitFor([&] { return !desk.alive(pid); }, 10));
    status = desk.end(pid);
    EXPECT_EQ(status, 1);
    QFile f(desk.dir() + "/nodisplay.log");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].startsWith("snihoviia: cannot open the X display :65000"));
}

} // namespace
} // namespace snihoviia
