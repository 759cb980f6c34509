// The program in a KWin Wayland session (kwin_wayland --virtual --xwayland): a native
// window (weston-terminal), an xterm and an X dock along the bottom, judged by KWin's
// own screenshots. The snow is in KWin's layer shell; windows are moved, raised and made
// full screen by KWin scripts, clicks go through KWin's fake input.
#include "harness/Compositor.h"

#include "harness/Desktop.h"
#include "main/WaylandSession.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <filesystem>

#include <signal.h>
#include <sys/wait.h>

namespace snihoviia {
namespace {

using test::snowShare;
using test::stripAbove;
using test::waitFor;

const char* const snowIni = "[General]\nrate=100\ngarlands=false\nfir=false\n";

// trayer: a light-grey X dock with a strut along the whole bottom edge, 28 px high.
const QRect panel(0, 772, 1280, 28);
const QRect onPanel(0, panel.top() - 5, panel.width(), 5);
double panelGreyShare(const QImage& img) {
    int grey = 0;
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = 0; x < panel.width(); ++x) grey += std::abs(qGray(img.pixel(x, y)) - 0xdc) <= 6;
    return double(grey) / (panel.width() * panel.height());
}

class KWinSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "wayland_test";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        kwin = new test::KWin;
        if (!kwin->ready()) return;
        // foot stops with a division by zero on the virtual output (it has no physical size).
        // The native window first: a list in the order the windows came would put the xterm in front.
        native = kwin->spawn({"weston-terminal"}, {{"SHELL", "/bin/sh"}}, "native.log");
        if (!waitFor([] { return frameOf(native).has_value(); }, 30)) return;
        xterm = kwin->spawn({"xterm", "-bg", "black", "-fg", "grey", "-e", "sleep", "3600"}, {}, "xterm.log");
        kwin->spawn({"trayer", "--edge", "bottom", "--widthtype", "percent", "--width", "100", "--height", "28",
                     "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "true", "--alpha", "0",
                     "--tint", "0xdcdcdc"},
                    {}, "trayer.log");
        if (!waitFor([] { return frameOf(native) && frameOf(xterm) && frameOf(trayerPid()); }, 30)) return;
        // Side by side.
        placed = setFrame(native, QRect(80, 200, 480, 300)) && setFrame(xterm, QRect(700, 320, 440, 280));
        snow = kwin->startSnow({"--prefill", "--debug"}, snowIni, {{"XDG_CURRENT_DESKTOP", "KDE"}});
    }
    static void TearDownTestSuite() {
        delete kwin;
        kwin = nullptr;
    }
    void SetUp() override {
        if (!kwin->skipReason().empty()) GTEST_SKIP() << kwin->skipReason();
        ASSERT_TRUE(kwin->ready()) << kwin->dir();
        ASSERT_TRUE(placed) << "the windows did not show up or would not move: " << kwin->dir();
    }
    void needScreenshots() {
        if (!kwin->takesScreenshots()) GTEST_SKIP() << "KWin composites without OpenGL here: no screenshots";
    }

    // "pid resourceClass x y width height", one per managed window, bottom to top.
    static std::vector<QStringList> windows() {
        const auto said = kwin->script(
            "var l = workspace.clientList().slice();"
            "l.sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });"
            "l.forEach(function (c) { var g = c.frameGeometry;"
            "  say([c.pid, c.resourceClass, g.x, g.y, g.width, g.height].join(' ')); });");
        std::vector<QStringList> out;
        if (said)
            for (const QString& s : *said) out.push_back(s.split(' '));
        return out;
    }
    static std::optional<QRect> frameOf(pid_t pid) {
        for (const QStringList& w : windows())
            if (w.size() == 6 && w[0].toInt() == pid) return QRect(w[2].toInt(), w[3].toInt(), w[4].toInt(), w[5].toInt());
        return std::nullopt;
    }
    static pid_t trayerPid() {
        for (const QStringList& w : windows())
            if (w.size() == 6 && w[1] == QLatin1String("trayer")) return w[0].toInt();
        return -1;
    }
    // Runs `what` on the window of `pid` as `c`.
    static bool onWindow(pid_t pid, const QString& what) {
        const auto said = kwin->script(QStringLiteral("workspace.clientList().forEach(function (c) {"
                                                      "  if (c.pid == %1) { %2; say('done'); } });")
                                           .arg(pid)
                                           .arg(what));
        return said && said->size() == 1;
    }
    // Terminals round their size to whole character cells: only the place is exact.
    static bool setFrame(pid_t pid, QRect f) {
        return onWindow(pid, QStringLiteral("c.frameGeometry = {x: %1, y: %2, width: %3, height: %4}")
                                 .arg(f.x())
                                 .arg(f.y())
                                 .arg(f.width())
                                 .arg(f.height())) &&
               waitFor([&] { return frameOf(pid) && frameOf(pid)->topLeft() == f.topLeft(); }, 10);
    }
    // The release number of the session's XWayland.
    static uint32_t xRelease() {
        xcb_connection_t* c = xcb_connect(kwin->display().c_str(), nullptr);
        const uint32_t release = xcb_connection_has_error(c) ? 0 : xcb_get_setup(c)->release_number;
        xcb_disconnect(c);
        return release;
    }
    static int32_t activePid() {
        const auto said = kwin->script("say(workspace.activeClient ? workspace.activeClient.pid : -1);");
        return said && said->size() == 1 ? said->front().toInt() : -2;
    }

    ::testing::AssertionResult piled(const std::vector<QRect>& frames, const char* png) {
        return test::piledAndOnTheGround(*kwin, frames, onPanel, png, 20);
    }

    static inline test::KWin* kwin = nullptr;
    static inline pid_t native = -1, xterm = -1, snow = -1;
    static inline bool placed = false;
};

TEST_F(KWinSession, SaysItReadsKWinsListOfEveryWindowAndDrawsInTheLayerShell) {
    EXPECT_TRUE(waitFor([] { return kwin->snowLog().contains("window list: KWin's own"); }, 30))
        << kwin->snowLog().toStdString();
    const QStringList lines = kwin->snowLog().split('\n').filter("Wayland session");
    ASSERT_EQ(lines.size(), 1) << "one line";
    EXPECT_TRUE(lines[0].contains("drawing in the compositor's layer shell")) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains("stay off")) << lines[0].toStdString();
    // The native window and the xterm (the dock is left out of the list, as on X11).
    EXPECT_TRUE(waitFor([] { return kwin->snowLog().contains(" windows=2 "); }, 30)) << kwin->snowLog().toStdString();
}

TEST_F(KWinSession, NativeAndXWaylandWindowsGetPilesAndTheDriftRestsOnThePanel) {
    needScreenshots();
    EXPECT_TRUE(piled({*frameOf(native), *frameOf(xterm)}, "kwin-piles.png"));
    // While snow falls, the panel stays as it was: flakes pass behind it.
    const QImage first = kwin->screenshot();
    bool fell = false, panelKept = true;
    waitFor(
        [&] {
            const QImage now = kwin->screenshot();
            fell = fell || now.copy(0, 0, 1280, 700) != first.copy(0, 0, 1280, 700);
            panelKept = panelKept && now.copy(panel) == first.copy(panel);
            return false;
        },
        2);
    EXPECT_TRUE(fell) << "no snow fell";
    EXPECT_TRUE(panelKept) << "something was drawn over the panel";
    EXPECT_GT(panelGreyShare(first), 0.9) << "the panel is not there";
}

TEST_F(KWinSession, AMovedNativeWindowShedsItsPileAndCollectsAnew) {
    needScreenshots();
    const QRect old = *frameOf(native);
    ASSERT_TRUE(piled({old}, "kwin-before-move.png"));
    ASSERT_TRUE(setFrame(native, QRect(160, 440, old.width(), old.height())));
    const QRect moved = *frameOf(native);
    EXPECT_TRUE(test::shedsAndCollectsAnew(*kwin, old, moved, "kwin-moved.png"));
}

// KWin's stacking order, not the order the windows came in: the native window raised
// over the xterm's top hides the pile there.
TEST_F(KWinSession, TheWindowInFrontHidesThePileBehindIt) {
    needScreenshots();
    const QRect x = *frameOf(xterm), old = *frameOf(native);
    const QRect covered(x.left() + 120, x.top() - 5, 160, 5);
    QImage shot;
    ASSERT_TRUE(waitFor([&] { return snowShare(shot = kwin->screenshot(), covered) > 0.8; }, 20))
        << "no pile on the xterm to begin with: " << snowShare(shot, covered);
    ASSERT_TRUE(setFrame(native, QRect(x.left() + 60, x.top() - 80, 300, 200)));
    ASSERT_TRUE(onWindow(native, "workspace.activeClient = c"));
    EXPECT_TRUE(waitFor([&] { return snowShare(shot = kwin->screenshot(), covered) < 0.05; }, 10))
        << "the pile shows over the window in front: " << snowShare(shot, covered);
    shot.save(QString::fromStdString(kwin->dir() + "/kwin-stacking.png"));
    ASSERT_TRUE(setFrame(native, old));
}

TEST_F(KWinSession, AFullScreenWindowsScreenHasNoSnow) {
    needScreenshots();
    // The xterm, which does not move, has its pile before and keeps it after.
    const QRect x = *frameOf(xterm);
    QImage shot;
    ASSERT_TRUE(waitFor([&] { return snowShare(shot = kwin->screenshot(), stripAbove(x)) > 0.5; }, 30))
        << snowShare(shot, stripAbove(x));
    const double before = snowShare(shot, stripAbove(x));
    // The native window, in front: KWin lets no xterm go full screen (its size steps do not fit).
    ASSERT_TRUE(onWindow(native, "workspace.activeClient = c; c.fullScreen = true"));
    EXPECT_TRUE(waitFor([&] { return snowShare(shot = kwin->screenshot(), QRect(0, 0, 1280, 800)) == 0; }, 10))
        << "snow over the full-screen window: " << snowShare(shot, QRect(0, 0, 1280, 800));
    shot.save(QString::fromStdString(kwin->dir() + "/kwin-fullscreen.png"));
    // Long enough for the program to read the full-screen layout several times, the
    // screen clear all along.
    double most = 0;
    waitFor([&] {
        most = std::max(most, snowShare(kwin->screenshot(), QRect(0, 0, 1280, 800)));
        return false;
    }, 2);
    EXPECT_EQ(most, 0) << "snow over the full-screen window";
    ASSERT_TRUE(onWindow(native, "c.fullScreen = false"));
    EXPECT_TRUE(waitFor([&] { return snowShare(shot = kwin->screenshot(), onPanel) > 0.8; }, 15))
        << "the drift did not come back: " << snowShare(shot, onPanel);
    // Far sooner than a pile could grow anew.
    EXPECT_TRUE(waitFor([&] { return snowShare(shot = kwin->screenshot(), stripAbove(x)) > 0.8 * before; }, 3))
        << "the xterm's pile went from " << before << " to " << snowShare(shot, stripAbove(x));
    shot.save(QString::fromStdString(kwin->dir() + "/kwin-after-fullscreen.png"));
    ASSERT_EQ(*frameOf(xterm), x);
}

// Layer surfaces with an empty input region: a click through the snow reaches the
// native window and the xterm alike, whatever this XWayland does with X windows.
TEST_F(KWinSession, ClicksThroughTheSnowReachBothWindows) {
    if (std::string(SNIHOVIIA_KWIN_CLICK).empty()) GTEST_SKIP() << "built without the fake-input click helper";
    ASSERT_TRUE(waitFor([] { return kwin->snowLog().contains("screen 0: "); }, 30)) << kwin->snowLog().toStdString();
    EXPECT_EQ(test::mappedOverlays(kwin->display()), 0) << "an X overlay is mapped";
    // Through the snow, not past a program that shows none.
    if (kwin->takesScreenshots()) {
        ASSERT_TRUE(waitFor([] { return snowShare(kwin->screenshot(), onPanel) > 0.8; }, 20)) << "no drift shows";
    }
    // Each time the other window active first, so that only the click can change it.
    for (const auto& [from, to] : {std::pair{xterm, native}, std::pair{native, xterm}}) {
        ASSERT_TRUE(onWindow(from, "workspace.activeClient = c"));
        ASSERT_TRUE(waitFor([&] { return activePid() == from; }, 5));
        ASSERT_TRUE(kwin->click(frameOf(to)->center())) << kwin->readFile("run.log");
        EXPECT_TRUE(waitFor([&] { return activePid() == to; }, 5))
            << (to == native ? "native" : "XWayland") << " window; active: " << activePid();
    }
    // KWin lists the program's layer surfaces among its windows, but never in a task list.
    const auto said = kwin->script(QStringLiteral("workspace.clientList().forEach(function (c) {"
                                                  "  if (c.pid == %1) say(c.skipTaskbar + ' ' + c.skipPager); });")
                                       .arg(snow));
    ASSERT_TRUE(said.has_value());
    for (const QString& s : *said) EXPECT_EQ(s, QStringLiteral("true true"));
}

// Last: it ends the program.
TEST_F(KWinSession, TheScriptIsUnloadedWhenTheProgramIsEnded) {
    // The program runs on KWin's bus, without a bus of its own: its pid names the script.
    const std::string plugin = "snihoviia-windows-" + std::to_string(snow);
    auto loaded = [&] {
        return kwin->run({"dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                          "org.kde.kwin.Scripting.isScriptLoaded", "string:" + plugin}) == 0 &&
               kwin->readFile("run.log").find("boolean true") != std::string::npos;
    };
    ASSERT_TRUE(waitFor([&] {
        std::filesystem::remove(kwin->dir() + "/run.log");
        return loaded();
    }, 30)) << kwin->readFile("run.log");
    ASSERT_EQ(::kill(snow, SIGTERM), 0);
    EXPECT_TRUE(waitFor([&] { return ::waitpid(snow, nullptr, WNOHANG) == snow; }, 10));
    std::filesystem::remove(kwin->dir() + "/run.log");
    EXPECT_FALSE(loaded()) << kwin->readFile("run.log");
}

// After the script's end: the program anew with its X11 overlays forced on. Whether a
// click over them reaches the window below is XWayland's to decide here: the program's
// rule for it must match what this KWin does.
TEST_F(KWinSession, TheForcedXOverlayPassesClicksExactlyWhereXWaylandIsSaidTo) {
    if (std::string(SNIHOVIIA_KWIN_CLICK).empty()) GTEST_SKIP() << "built without the fake-input click helper";
    ASSERT_TRUE(waitFor([] { return ::waitpid(snow, nullptr, WNOHANG) == snow || ::kill(snow, 0) != 0; }, 10));
    std::filesystem::remove(kwin->dir() + "/snow.log");
    snow = kwin->startSnow({"--prefill", "--debug"}, snowIni,
                           {{"XDG_CURRENT_DESKTOP", "KDE"}, {"SNIHOVIIA_FORCE_OVERLAY", "1"}});
    ASSERT_GT(snow, 0);
    ASSERT_TRUE(waitFor([] { return test::mappedOverlays(kwin->display()) > 0; }, 30)) << kwin->snowLog().toStdString();
    EXPECT_FALSE(kwin->snowLog().contains("layer shell")) << kwin->snowLog().toStdString();
    const QString caught = clickCatchingXwayland(xRelease());
    const QRect target = *frameOf(native);
    ASSERT_TRUE(onWindow(xterm, "workspace.activeClient = c"));
    ASSERT_TRUE(waitFor([&] { return activePid() == xterm; }, 5));
    ASSERT_TRUE(kwin->click(target.center())) << kwin->readFile("run.log");
    const bool reached = waitFor([&] { return activePid() == native; }, 3);
    EXPECT_EQ(reached, caught.isEmpty()) << "XWayland " << caught.toStdString() << "; active: " << activePid();
}

} // namespace
} // namespace snihoviia
