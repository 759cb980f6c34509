// The program in Wayland sessions of real headless compositors, through XWayland,
// judged by the compositors' own screenshots.
#include "harness/Compositor.h"

#include "harness/Desktop.h"
#include "main/WaylandSession.h"
#include "sway/SwayTree.h"
#include "sway/SwayWindowSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace snihoviia {
namespace {

using test::snowShare;
using test::stripAbove;
using test::waitFor;

const char* const snowIni = "[General]\nrate=100\ngarlands=false\nfir=false\n";
const QRect bottomBand(0, 795, 1280, 5);


// ------------------------------------------------------------------------- sway

class SwaySession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sway = new test::Sway;
        // Side by side, below the bar.
        if (!sway->ready() || !sway->openTwoWindows(200, 320, foot, xterm)) return;
        // This sway would let the overlays take every click: shown all the same, for the screenshots.
        snow = sway->startSnow({"--prefill", "--debug"}, snowIni, {{"SNIHOVIIA_FORCE_OVERLAY", "1"}});
    }
    static void TearDownTestSuite() {
        delete sway;
        sway = nullptr;
    }
    void SetUp() override {
        if (!sway->skipReason().empty()) GTEST_SKIP() << sway->skipReason();
        ASSERT_TRUE(sway->ready()) << sway->dir();
        ASSERT_GT(snow, 0) << "the two windows did not show up: " << sway->dir();
    }

    // A window's frame as sway has it (title bar included), by owner.
    static std::optional<QRect> frameOf(pid_t pid) {
        return sway->frameOf(pid);
    }
    ::testing::AssertionResult piled(const std::vector<QRect>& frames, const char* png) {
        return test::piledAndOnTheGround(*sway, frames, bottomBand, png, 15);
    }

    static inline test::Sway* sway = nullptr;
    static inline pid_t foot = -1, xterm = -1, snow = -1;
};

TEST_F(SwaySession, SaysItReadsTheCompositorsListOfEveryWindow) {
    EXPECT_TRUE(waitFor([] { return sway->snowLog().contains("window list: the compositor's i3 IPC"); }, 20))
        << sway->snowLog().toStdString();
    const QStringList lines = sway->snowLog().split('\n');
    EXPECT_EQ(lines.filter("Wayland session").size(), 1) << "one line";
}

TEST_F(SwaySession, TheSourceSeesNativeAndXWaylandWindowsTheBarAndFullScreen) {
    SwayWindowSource source(sway->socket(), nullptr);
    int changes = 0;
    source.setOnChange([&] { ++changes; });
    ASSERT_TRUE(source.waitForList(5));
    const auto list = source.readWindows();
    ASSERT_TRUE(list.has_value());
    std::vector<int32_t> owners;
    for (const RawWindow& w : *list) owners.push_back(w.ownerPid.value_or(-1));
    EXPECT_NE(std::find(owners.begin(), owners.end(), foot), owners.end());
    EXPECT_NE(std::find(owners.begin(), owners.end(), xterm), owners.end());
    // The bar along the top keeps a strip free.
    ASSERT_EQ(source.desktop().reserved.size(), 1u);
    const QRectF bar = source.desktop().reserved[0];
    EXPECT_EQ(bar.topLeft(), QPointF(0, 0));
    EXPECT_EQ(bar.width(), 1280);
    EXPECT_GT(bar.height(), 10);
    EXPECT_LT(bar.height(), 60);
    EXPECT_TRUE(source.desktop().fullScreen.empty());
}

TEST_F(SwaySession, NativeAndXWaylandWindowsBothGetTheirPiles) {
    EXPECT_TRUE(piled({*frameOf(foot), *frameOf(xterm)}, "sway-piles.png"));
}

TEST_F(SwaySession, AMovedNativeWindowShedsItsPileAndCollectsAnew) {
    ASSERT_TRUE(piled({*frameOf(foot)}, "sway-before-move.png"));
    const QRect old = *frameOf(foot);
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] move position 160 470").arg(foot)));
    ASSERT_TRUE(waitFor([&] { return frameOf(foot) != old; }, 5));
    const QRect moved = *frameOf(foot);
    EXPECT_TRUE(test::shedsAndCollectsAnew(*sway, old, moved, "sway-moved.png"));
}

TEST_F(SwaySession, AFullScreenWindowIsToldAsSuch) {
    SwayWindowSource source(sway->socket(), nullptr);
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] fullscreen enable").arg(xterm)));
    EXPECT_TRUE(waitFor([&] {
        return source.readWindows() && source.desktop().fullScreen == std::vector<QRectF>{QRectF(0, 0, 1280, 800)};
    }, 5));
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] fullscreen disable").arg(xterm)));
    EXPECT_TRUE(waitFor([&] { return source.readWindows() && source.desktop().fullScreen.empty(); }, 5));
}

// Last: it adds an output for good.
TEST_F(SwaySession, ASecondOutputAtScaleTwoGetsItsWindowsPile) {
    ASSERT_TRUE(sway->command("create_output"));
    ASSERT_TRUE(sway->command("output HEADLESS-2 resolution 1280x800 position 1280 0 scale 2"));
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] resize set 360 200, move absolute position 1400 150").arg(xterm)));
    ASSERT_TRUE(waitFor([&] { return frameOf(xterm) && frameOf(xterm)->left() == 1400; }, 10));
    // HEADLESS-2 shows its 640 × 400 logical pixels from 1280,0 in 1280 × 800 pixels.
    // A new screen rebuilds the overlays, so the snow collects afresh, without prefill.
    auto onOutput = [] {
        const QRect l = frameOf(xterm).value_or(QRect());
        return QRect((l.left() - 1280) * 2, l.top() * 2, l.width() * 2, l.height() * 2);
    };
    const QRect bottom(0, 796, 1280, 4);
    QImage shot;
    const bool ok = waitFor(
        [&] {
            shot = sway->screenshot("HEADLESS-2");
            return snowShare(shot, stripAbove(onOutput(), 4)) > 0.5 && snowShare(shot, bottom) > 0.5;
        },
        30);
    shot.save(QString::fromStdString(sway->dir() + "/sway-output2.png"));
    EXPECT_TRUE(ok) << "above " << snowShare(shot, stripAbove(onOutput(), 4)) << ", bottom " << snowShare(shot, bottom)
                    << " " << sway->dir();
    // The first output keeps its pile on the native window.
    EXPECT_TRUE(waitFor([&] { return snowShare(shot = sway->screenshot("HEADLESS-1"), stripAbove(*frameOf(foot), 2)) > 0.5; }, 30))
        << snowShare(shot, stripAbove(*frameOf(foot), 2));
}

// ----------------------------------------------------------------------- weston

class WestonSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        weston = new test::Weston;
        if (!weston->ready()) return;
        weston->spawn({"xterm", "-bg", "black", "-fg", "grey", "-e", "sleep", "3600"}, {}, "xterm.log");
        // This XWayland may let the overlays take every click: shown all the same, for the screenshot.
        snow = weston->startSnow({"--prefill", "--debug"}, snowIni, {{"SNIHOVIIA_FORCE_OVERLAY", "1"}});
    }
    static void TearDownTestSuite() {
        delete weston;
        weston = nullptr;
    }
    void SetUp() override {
        if (!weston->skipReason().empty()) GTEST_SKIP() << weston->skipReason();
        ASSERT_TRUE(weston->ready()) << weston->dir();
    }
    static inline test::Weston* weston = nullptr;
    static inline pid_t snow = -1;
};

TEST_F(WestonSession, SaysNoWindowListIsPublishedAndStillSnows) {
    EXPECT_TRUE(waitFor([] { return weston->snowLog().contains("no window list: the compositor publishes none"); },
                        20))
        << weston->snowLog().toStdString();
    QImage shot;
    const bool drift = waitFor([&] { return snowShare(shot = weston->screenshot(), bottomBand) > 0.8; }, 20);
    shot.save(QString::fromStdString(weston->dir() + "/weston.png"));
    EXPECT_TRUE(drift) << snowShare(shot, bottomBand) << " " << weston->dir();
    // Flakes in the air as well.
    EXPECT_GT(snowShare(shot, QRect(0, 100, 1280, 500)), 0.0005);
}

// Seen with weston 10 over XWayland 22.1 (nested in an X server, so that a real pointer
// could click): a click over the overlay goes to it, not to the window below. Without
// forcing, the program keeps the snow off there and says why.
TEST_F(WestonSession, WithoutForcingTheSnowStaysOffWhereXWaylandKeepsTheClicks) {
    ASSERT_EQ(::kill(-snow, SIGTERM), 0);
    ASSERT_TRUE(waitFor([] { return ::waitpid(snow, nullptr, WNOHANG) == snow; }, 10));
    std::filesystem::remove(weston->dir() + "/snow.log");
    // Started anew, it reads XWayland's release and decides; its session bus is watched
    // for the notice that tells the user.
    const std::string bus = weston->dir() + "/bus.log";
    snow = weston->spawn({"dbus-run-session", "--", "sh", "-c",
                          "dbus-monitor --session \"interface='org.freedesktop.Notifications',member='Notify'\" >'" +
                              bus + "' 2>&1 & exec '" SNIHOVIIA_BINARY "' --prefill --debug"},
                         {{"XDG_CONFIG_HOME", weston->dir() + "/config"}}, "snow.log");
    ASSERT_GT(snow, 0);
    ASSERT_TRUE(waitFor([] { return weston->snowLog().contains("screen 0: "); }, 30)) << weston->snowLog().toStdString();
    xcb_connection_t* c = xcb_connect(weston->display().c_str(), nullptr);
    const uint32_t release = xcb_connection_has_error(c) ? 0 : xcb_get_setup(c)->release_number;
    xcb_disconnect(c);
    const QString caught = clickCatchingXwayland(release);
    if (caught.isEmpty()) GTEST_SKIP() << "this XWayland passes the clicks on";
    const QString log = weston->snowLog();
    EXPECT_TRUE(log.contains("no window list: the compositor publishes none") &&
                log.contains("this XWayland (" + caught + ") gives its windows every click over them, whatever "
                             "their input shape, so the snow and the garlands stay off here") &&
                log.contains("SNIHOVIIA_FORCE_OVERLAY=1") && !log.contains("snow falls"))
        << log.toStdString();
    QImage shot;
    EXPECT_FALSE(waitFor([&] { return snowShare(shot = weston->screenshot(), bottomBand) > 0; }, 3))
        << "snow shows: " << snowShare(shot, bottomBand);
    shot.save(QString::fromStdString(weston->dir() + "/weston-no-overlay.png"));
    // Told where the user looks too, once, a few seconds after the start (weston shows no
    // tray either, which has a notice of its own).
    auto said = [&] { return QString::fromStdString(weston->readFile("bus.log")); };
    EXPECT_TRUE(waitFor([&] { return said().contains("Сніговія: сніг і гірлянди вимкнено"); }, 20))
        << said().toStdString();
    EXPECT_TRUE(said().contains("Цей XWayland (" + caught + ") віддає своїм вікнам усі клацання"))
        << said().toStdString();
    EXPECT_EQ(said().count("Сніговія: сніг і гірлянди вимкнено"), 1) << said().toStdString();
}

} // namespace
} // namespace snihoviia
