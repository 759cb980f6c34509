// The program on sway with its windows tiled, gaps around and between them (outer
// 40, inner 30) and the bar at the top, drawing in layer-shell surfaces: the piles lie
// on the title bars whatever the gaps, a stacked container's on its top title bar, a
// tabbed one's stays when another tab is shown, and a full screen on and off leaves the
// piles of the windows that did not move. Judged by grim's screenshots. The cases
// build on each other: split, full screen, stacked, tabbed.
#include "harness/Compositor.h"

#include "harness/Desktop.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace snihoviia {
namespace {

using test::snowShare;
using test::stripAbove;
using test::waitFor;

const char* const snowIni = "[General]\nrate=100\ngarlands=false\nfir=false\n";
const QRect bottomBand(0, 795, 1280, 5);

class SwayTiling : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sway = new test::Sway("top", "gaps outer 40\ngaps inner 30\n", false);
        if (!sway->ready()) return;
        sway->command("exec sh -c 'echo $DISPLAY > display.txt'");
        if (!waitFor([] { return !sway->readFile("display.txt").empty(); }, 20)) return;
        std::string d = sway->readFile("display.txt");
        d.erase(d.find_last_not_of(" \n") + 1);
        sway->setDisplay(d);
        upper = sway->spawn({"foot", "-o", "colors.background=202020", "sleep", "3600"}, {}, "upper.log");
        if (!waitFor([] { return frameOf(upper).has_value(); }, 30)) return;
        lower = sway->spawn({"foot", "-o", "colors.background=202020", "sleep", "3600"}, {}, "lower.log");
        if (!waitFor([] { return frameOf(lower).has_value(); }, 30)) return;
        if (const passwd* me = ::getpwuid(::getuid()))
            sway->run({"xhost", std::string("+SI:localuser:") + me->pw_name});
        // One above the other.
        sway->command(QStringLiteral("[pid=%1] focus, layout splitv").arg(lower));
        if (!waitFor([] { return frameOf(lower) && frameOf(upper) && frameOf(lower)->top() > frameOf(upper)->bottom(); },
                     10))
            return;
        snow = sway->startSnow({"--prefill", "--debug"}, snowIni);
    }
    static void TearDownTestSuite() {
        delete sway;
        sway = nullptr;
    }
    void SetUp() override {
        if (!sway->skipReason().empty()) GTEST_SKIP() << sway->skipReason();
        ASSERT_TRUE(sway->ready()) << sway->dir();
        ASSERT_GT(snow, 0) << "the two windows were not tiled one above the other: " << sway->dir();
    }

    static std::optional<QRect> frameOf(pid_t pid) { return sway->frameOf(pid); }
    static void save(const QImage& shot, const char* png) {
        shot.save(QString::fromStdString(sway->dir() + "/" + png));
    }
    // Waits until the pile on `who` holds more than `share` of its strip.
    static bool piled(pid_t who, double share, QImage& shot) {
        return waitFor([&] { return snowShare(shot = sway->screenshot(), stripAbove(*frameOf(who))) > share; }, 40);
    }

    static inline test::Sway* sway = nullptr;
    static inline pid_t upper = -1, lower = -1, snow = -1;
};

TEST_F(SwayTiling, GapsLiftNoPileAndNoneIsDrawnInsideTheWindowAbove) {
    const QRect u = *frameOf(upper), l = *frameOf(lower);
    ASSERT_GE(u.top(), 23 + 70) << "the bar and both gaps above the upper window";
    EXPECT_TRUE(test::piledAndOnTheGround(*sway, {u, l}, bottomBand, "tiling-gaps.png", 20));
    // Where a pile lifted by the gaps (70 points) would lie: inside the upper window.
    const QImage shot = sway->screenshot();
    const QRect lifted = stripAbove(l).translated(0, -70);
    ASSERT_TRUE(u.contains(lifted));
    EXPECT_LT(snowShare(shot, lifted), 0.1);
    EXPECT_LT(snowShare(shot, stripAbove(u).translated(0, -70)), 0.1) << "nor in the air above the top one";
}

TEST_F(SwayTiling, FullScreenOnAndOffLeavesThePileOfAWindowThatDidNotMove) {
    const QRect l = *frameOf(lower);
    QImage shot;
    ASSERT_TRUE(piled(lower, 0.5, shot)) << snowShare(shot, stripAbove(l));
    const double before = snowShare(shot, stripAbove(l));
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] fullscreen enable").arg(upper)));
    ASSERT_TRUE(waitFor([&] { return snowShare(shot = sway->screenshot(), QRect(0, 0, 1280, 800)) < 0.0001; }, 10))
        << "the snow leaves the full-screen window alone";
    // Long enough for the program to read the full-screen layout several times.
    double most = 0;
    waitFor([&] {
        most = std::max(most, snowShare(sway->screenshot(), QRect(0, 0, 1280, 800)));
        return false;
    }, 2);
    EXPECT_LT(most, 0.0001) << "no snow over the full-screen window";
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] fullscreen disable").arg(upper)));
    ASSERT_EQ(*frameOf(lower), l);
    // Back within a few seconds, far sooner than a pile could grow anew.
    const bool back = waitFor([&] { return snowShare(shot = sway->screenshot(), stripAbove(l)) > before * 0.8; }, 3);
    save(shot, "tiling-after-full-screen.png");
    EXPECT_TRUE(back) << "from " << before << " to " << snowShare(shot, stripAbove(l));
}

TEST_F(SwayTiling, AStackedContainersPileLiesOnItsTopTitleBar) {
    const QRect before = *frameOf(lower);
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] focus, layout stacking").arg(lower)));
    // Both title bars at the top of the container, the shown window below them.
    ASSERT_TRUE(waitFor([] { return frameOf(lower) && frameOf(lower)->top() < 23 + 70 + 5; }, 10));
    const QRect f = *frameOf(lower);
    QImage shot;
    // The program followed: the lower window's old top is bare.
    ASSERT_TRUE(waitFor([&] { return snowShare(shot = sway->screenshot(), stripAbove(before)) < 0.1; }, 5))
        << snowShare(shot, stripAbove(before));
    const bool ok = piled(lower, 0.3, shot);
    save(shot, "tiling-stacked.png");
    EXPECT_TRUE(ok) << snowShare(shot, stripAbove(f)) << " " << sway->dir();
    // The first title bar's text stays clear: no pile grows on the second bar below it.
    const QRect firstTitle(f.left() + 4, f.top() + 6, f.width() - 8, 14);
    EXPECT_LT(snowShare(shot, firstTitle), 0.05);
}

TEST_F(SwayTiling, ShowingAnotherTabLeavesTheTabBarsPile) {
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] focus, layout tabbed").arg(lower)));
    QImage shot;
    ASSERT_TRUE(piled(lower, 0.3, shot)) << snowShare(shot, stripAbove(*frameOf(lower)));
    const QRect bar = stripAbove(*frameOf(lower));
    const double before = snowShare(shot, bar);
    ASSERT_TRUE(sway->command(QStringLiteral("[pid=%1] focus").arg(upper)));
    ASSERT_TRUE(waitFor([] { return sway->focusedPid() == upper; }, 5));
    // The tab bar did not move: its pile stays for the next 1.5 s, screenshot by screenshot.
    double least = before;
    waitFor([&] {
        least = std::min(least, snowShare(shot = sway->screenshot(), bar));
        return false;
    }, 1.5);
    save(shot, "tiling-tabbed.png");
    EXPECT_GT(least, before * 0.7) << "from " << before << " down to " << least;
}

} // namespace
} // namespace snihoviia
