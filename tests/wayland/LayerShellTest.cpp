// The program on a wlroots compositor (sway, headless), drawing its snow in layer-shell
// surfaces of its own Wayland connection: no overlay is forced, the bar is at the
// bottom. Judged by grim's screenshots and by where sway's seat clicks land.
#include "harness/Compositor.h"

#include "harness/Desktop.h"
#include "sway/SwayTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace snihoviia {
namespace {

using test::snowShare;
using test::stripAbove;
using test::waitFor;

const char* const snowIni = "[General]\nrate=100\ngarlands=false\nfir=false\n";

class SwayLayerShell : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sway = new test::Sway("bottom");
        if (!sway->ready() || !sway->openTwoWindows(150, 260, foot, xterm)) return;
        snow = sway->startSnow({"--prefill", "--debug"}, snowIni);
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

    static std::optional<QRect> frameOf(pid_t pid) {
        return sway->frameOf(pid);
    }
    // The strip the bar keeps free along the bottom.
    static QRect bar() {
        const auto layout = parseSwayTree(sway->tree().value_or(QByteArray()), {});
        if (layout)
            for (const QRectF& r : layout->desktop.reserved)
                if (r.bottom() >= 799) return r.toRect();
        return {};
    }
    // Just above the bar: where the drift lies.
    static QRect aboveBar() { return QRect(0, bar().top() - 5, 1280, 5); }
    // The bar but its workspace button on the left.
    static QRect barBody() { return bar().adjusted(120, 0, 0, 0); }
    void save(const QImage& shot, const char* png) {
        shot.save(QString::fromStdString(sway->dir() + "/" + png));
    }

    static inline test::Sway* sway = nullptr;
    static inline pid_t foot = -1, xterm = -1, snow = -1;
};

TEST_F(SwayLayerShell, SaysItDrawsInTheLayerShellAndMapsNoXOverlay) {
    ASSERT_TRUE(waitFor([] { return sway->snowLog().contains("screen 0: "); }, 30)) << sway->snowLog().toStdString();
    const QString log = sway->snowLog();
    EXPECT_EQ(log.split('\n').filter("Wayland session").size(), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("Wayland session, drawing in the compositor's layer shell") &&
                log.contains("window list: the compositor's i3 IPC") && !log.contains("stay off"))
        << log.toStdString();
    EXPECT_EQ(test::mappedOverlays(sway->display()), 0) << "the snow is in no X window";
}

TEST_F(SwayLayerShell, BothWindowsGetPilesAndTheDriftLiesOnTheBarNotOverIt) {
    ASSERT_GT(bar().height(), 10) << "a bar along the bottom";
    QImage shot;
    auto piled = [&] {
        shot = sway->screenshot();
        return snowShare(shot, stripAbove(*frameOf(foot))) > 0.8 && snowShare(shot, stripAbove(*frameOf(xterm))) > 0.8 &&
               snowShare(shot, aboveBar()) > 0.8;
    };
    const bool ok = waitFor(piled, 20);
    save(shot, "layer-piles.png");
    EXPECT_TRUE(ok) << "foot " << snowShare(shot, stripAbove(*frameOf(foot))) << ", xterm "
                    << snowShare(shot, stripAbove(*frameOf(xterm))) << ", above the bar "
                    << snowShare(shot, aboveBar()) << " (" << sway->dir() << ")";
    // Flakes fall in the air, and none over the bar.
    EXPECT_GT(snowShare(shot, QRect(0, 30, 1280, 100)), 0.0005);
    EXPECT_LT(snowShare(shot, barBody()), 0.001);
}

TEST_F(SwayLayerShell, ClicksThroughTheSnowReachBothWindows) {
    ASSERT_TRUE(waitFor([] { return snowShare(sway->screenshot(), aboveBar()) > 0.8; }, 20)) << "the snow is shown";
    const QRect f = *frameOf(foot), x = *frameOf(xterm);
    // Each time the other window focused first, so that only the click can move the focus.
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] focus").arg(foot)));
    ASSERT_TRUE(waitFor([&] { return sway->focusedPid() == foot; }, 5));
    ASSERT_TRUE(sway->click(x.center()));
    EXPECT_TRUE(waitFor([&] { return sway->focusedPid() == xterm; }, 5)) << "XWayland window: " << sway->focusedPid();
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] focus").arg(xterm)));
    ASSERT_TRUE(waitFor([&] { return sway->focusedPid() == xterm; }, 5));
    ASSERT_TRUE(sway->click(f.center()));
    EXPECT_TRUE(waitFor([&] { return sway->focusedPid() == foot; }, 5)) << "native window: " << sway->focusedPid();
}

TEST_F(SwayLayerShell, AMovedWindowShedsItsPileAndCollectsAnew) {
    for (const pid_t who : {foot, xterm}) {
        ASSERT_TRUE(waitFor([&] { return snowShare(sway->screenshot(), stripAbove(*frameOf(who))) > 0.8; }, 20));
        const QRect old = *frameOf(who);
        ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] move position %2 %3")
                                      .arg(who)
                                      .arg(old.left() + 40)
                                      .arg(old.top() + 120)));
        ASSERT_TRUE(waitFor([&] { return frameOf(who) != old; }, 5));
        const QRect moved = *frameOf(who);
        // The old top is bare soon (below it now is the window's own content)...
        QImage shot;
        EXPECT_TRUE(waitFor([&] { return snowShare(shot = sway->screenshot(), stripAbove(old)) < 0.3; }, 5))
            << snowShare(shot, stripAbove(old));
        // ... and the new one collects snow.
        EXPECT_TRUE(waitFor([&] { return snowShare(shot = sway->screenshot(), stripAbove(moved, 2)) > 0.3; }, 30))
            << snowShare(shot, stripAbove(moved, 2));
        save(shot, who == foot ? "layer-moved-foot.png" : "layer-moved-xterm.png");
    }
}

TEST_F(SwayLayerShell, AFullScreenWindowGetsNoSnowOverIt) {
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] fullscreen enable").arg(foot)));
    QImage shot;
    const bool clear = waitFor([&] { return snowShare(shot = sway->screenshot(), QRect(0, 0, 1280, 800)) < 0.0001; }, 10);
    save(shot, "layer-fullscreen.png");
    EXPECT_TRUE(clear) << snowShare(shot, QRect(0, 0, 1280, 800));
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] fullscreen disable").arg(foot)));
    // The drift comes back with the desktop.
    EXPECT_TRUE(waitFor([&] { return snowShare(shot = sway->screenshot(), aboveBar()) > 0.8; }, 20))
        << snowShare(shot, aboveBar());
}

// Last: it adds an output for good. Its layer surface is drawn at twice the density:
// a pile two device pixels deep in the output's own screenshot lies on the window.
TEST_F(SwayLayerShell, ASecondOutputAtScaleTwoGetsItsSnowAtItsOwnDensity) {
    ASSERT_TRUE(sway->command("create_output"));
    ASSERT_TRUE(sway->command("output HEADLESS-2 resolution 1280x800 position 1280 0 scale 2"));
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] resize set 360 200, move absolute position 1400 120").arg(xterm)));
    ASSERT_TRUE(waitFor([&] { return frameOf(xterm) && frameOf(xterm)->left() == 1400; }, 10));
    // HEADLESS-2 shows its 640 × 400 logical pixels from 1280,0 in 1280 × 800 pixels,
    // its own bar along the bottom.
    auto onOutput = [] {
        const QRect l = frameOf(xterm).value_or(QRect());
        return QRect((l.left() - 1280) * 2, l.top() * 2, l.width() * 2, l.height() * 2);
    };
    // Its bar, which comes a moment after the output, in the output's pixels.
    auto bar2 = [] {
        const auto layout = parseSwayTree(sway->tree().value_or(QByteArray()), {});
        if (layout)
            for (const QRectF& r : layout->desktop.reserved)
                if (r.left() >= 1280 && r.width() > r.height())
                    return QRect((r.left() - 1280) * 2, r.top() * 2, r.width() * 2, r.height() * 2);
        return QRect();
    };
    QImage shot;
    QRect bar;
    auto drift = [&] { return QRect(0, bar.top() - 6, 1280, 6); };
    auto overBar = [&] { return snowShare(shot, bar.adjusted(240, 0, 0, 0)); };
    const bool ok = waitFor(
        [&] {
            bar = bar2();
            shot = sway->screenshot("HEADLESS-2");
            return bar.height() > 10 && snowShare(shot, stripAbove(onOutput(), 4)) > 0.5 &&
                   snowShare(shot, drift()) > 0.5 && overBar() < 0.001;
        },
        40);
    save(shot, "layer-output2.png");
    // The program's last word on each screen says whether the new one was made, at which
    // size, and how deep its drift had grown (the test folder is gone after the run).
    QStringList lastReports;
    for (const QString& screen : {QStringLiteral("screen 0: "), QStringLiteral("screen 1: ")})
        if (const QStringList said = sway->snowLog().split('\n').filter(screen); !said.isEmpty())
            lastReports << said.last();
    EXPECT_TRUE(ok) << "above " << snowShare(shot, stripAbove(onOutput(), 4)) << ", drift " << snowShare(shot, drift())
                    << ", over the bar at " << bar.y() << "+" << bar.height() << " " << overBar() << " "
                    << sway->dir() << "\n"
                    << lastReports.join('\n').toStdString();
    // The first output keeps its pile on the native window.
    EXPECT_TRUE(waitFor([&] { return snowShare(shot = sway->screenshot("HEADLESS-1"), stripAbove(*frameOf(foot), 2)) > 0.5; }, 30))
        << snowShare(shot, stripAbove(*frameOf(foot), 2));
}

} // namespace
} // namespace snihoviia
