// Plasma on Wayland: plasmashell (through qtwayland5) on kwin_wayland, with its panel
// along the bottom, its system tray and its notifications; an xterm through XWayland
// and the program. Judged by KWin's own screenshots.
#include "harness/Compositor.h"

#include "harness/Desktop.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace snihoviia {
namespace {

using test::snowShare;
using test::stripAbove;
using test::waitFor;

// Runs one KWin session for the whole suite and checks in it where snow is drawn around a panel
// and an xterm, and that a tray item gets registered. The suite setup starts the processes in
// dependency order and returns at the first one that does not appear; the per-test setup then
// turns the state left behind into a skip or a failure. Window positions come from scripts run
// inside KWin, matched by the process ids kept in the shared static fields, and those positions
// choose the screenshot areas whose bright pixels are measured.
class PlasmaOnKWinWayland : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt allows one application object per process, so an existing one is reused. It keeps
        // references to argc and argv for its whole life, hence their static storage.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "wayland_test";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        // Assigned before the readiness check, because SetUp reads the skip reason and the folder
        // from it even when startup failed.
        kwin = new test::KWin;
        if (!kwin->ready()) return;
        const std::map<std::string, std::string> qt5{{"QT_QPA_PLATFORM", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}};
        // Started by hand: activated over the bus they would get no Wayland display.
        kwin->spawn({"/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"}, qt5, "kactivitymanagerd.log");
        kwin->spawn({"kded5"}, qt5, "kded5.log");
        // The tray's StatusNotifierWatcher lives in kded.
        waitFor([] {
            // dbus-send exits non-zero while nobody answers under that name, so the call is
            // repeated until kded5 is up. A timeout here does not end the setup.
            return kwin->run({"dbus-send", "--session", "--print-reply", "--dest=org.kde.kded5", "/kded",
                              "org.kde.kded5.loadModule", "string:statusnotifierwatcher"}) == 0;
        }, 30);
        plasma = kwin->spawn({"plasmashell"}, qt5, "plasmashell.log");
        // panel() compares against `plasma`, so the pid must be stored before this wait.
        if (!waitFor([] { return panel().has_value(); }, 90)) return;
        xterm = kwin->spawn({"xterm", "-bg", "black", "-fg", "grey", "-e", "sleep", "3600"}, {}, "xterm.log");
        if (!waitFor([] { return frameOf(xterm).has_value(); }, 30)) return;
        placed = setFrame(xterm, QRect(300, 260, 560, 300));
        snow = kwin->startSnow({"--prefill", "--debug"}, "[General]\nrate=100\ngarlands=false\nfir=false\n",
                               {{"XDG_CURRENT_DESKTOP", "KDE"}});
    }
    static void TearDownTestSuite() {
        delete kwin;
        kwin = nullptr;
    }
    void SetUp() override {
        if (!kwin->skipReason().empty()) GTEST_SKIP() << kwin->skipReason();
        ASSERT_TRUE(kwin->ready()) << kwin->dir();
        ASSERT_TRUE(panel().has_value()) << "plasmashell showed no panel: " << kwin->dir();
        ASSERT_TRUE(placed) << "the xterm did not show up or would not move: " << kwin->dir();
        // Comes after the assertions, so a desktop that failed to start is reported as a failure
        // and not hidden by a skip.
        if (!kwin->takesScreenshots()) GTEST_SKIP() << "KWin composites without OpenGL here: no screenshots";
    }

    // "pid resourceClass x y width height dock", one per window KWin knows, bottom to top.
    static std::vector<QStringList> windows() {
        // slice() copies the list first, since sort() reorders in place. A line reads like "4242
        // xterm 300 260 560 300 false".
        const auto said = kwin->script(
            "var l = workspace.clientList().slice();"
            "l.sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });"
            "l.forEach(function (c) { var g = c.frameGeometry;"
            "  say([c.pid, c.resourceClass, g.x, g.y, g.width, g.height, c.dock].join(' ')); });");
        std::vector<QStringList> out;
        // A script that fails leaves the list empty, which frameOf() and panel() turn into
        // nullopt, so their callers can simply poll.
        if (said)
            for (const QString& s : *said) out.push_back(s.split(' '));
        return out;
    }
    static std::optional<QRect> frameOf(pid_t pid) {
        for (const QStringList& w : windows())
            if (w.size() == 7 && w[0].toInt() == pid) return QRect(w[2].toInt(), w[3].toInt(), w[4].toInt(), w[5].toInt());
        return std::nullopt;
    }
    // plasmashell's panel: its dock along the bottom edge.
    static std::optional<QRect> panel() {
        for (const QStringList& w : windows())
            if (w.size() == 7 && w[0].toInt() == plasma && w[6] == QLatin1String("true") && w[5].toInt() < 120)
                return QRect(w[2].toInt(), w[3].toInt(), w[4].toInt(), w[5].toInt());
        return std::nullopt;
    }
    static bool setFrame(pid_t pid, QRect f) {
        const auto said = kwin->script(QStringLiteral("workspace.clientList().forEach(function (c) {"
                                                      "  if (c.pid == %1) { c.frameGeometry = {x: %2, y: %3, width: %4,"
                                                      " height: %5}; say('done'); } });")
                                           .arg(pid)
                                           .arg(f.x())
                                           .arg(f.y())
                                           .arg(f.width())
                                           .arg(f.height()));
        // Exactly one 'done' is required: none means the pid has no window, two that it has
        // several. Only the corner is compared, so a terminal that rounds its size to whole
        // character cells still counts as placed.
        return said && said->size() == 1 &&
               waitFor([&] { return frameOf(pid) && frameOf(pid)->topLeft() == f.topLeft(); }, 10);
    }
    // Bright pixels over `area` that are not there in every one of a few screenshots:
    // falling flakes. A drift or a layer over it is bright in all.
    static double flakesOver(const QRect& area) {
        std::vector<QImage> shots;
        for (int i = 0; i < 4; ++i) {
            // Pauses between shots but not before the first, so the four span at least 750 ms and
            // a flake has time to leave a pixel.
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(250));
            shots.push_back(kwin->screenshot());
        }
        long moving = 0, cells = 0;
        // QRect's bottom() and right() are the last row and column inside it, hence `<=`.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x, ++cells) {
                int n = 0;
                for (const QImage& s : shots) {
                    const QRgb q = s.pixel(x, y);
                    n += qRed(q) > 225 && qGreen(q) > 225 && qBlue(q) > 225;
                }
                // With four shots, a pixel bright in one to three of them counts as moving; zero
                // is background and four is something still.
                moving += n > 0 && n < int(shots.size());
            }
        shots.back().save(QString::fromStdString(kwin->dir() + "/panel.png"));
        // The floor of 1 makes an empty area give 0 instead of dividing by zero.
        return double(moving) / double(std::max(1L, cells));
    }

    // Static because the suite setup has no fixture object; a pid of -1 marks a process not yet
    // started.
    static inline test::KWin* kwin = nullptr;
    static inline pid_t plasma = -1, xterm = -1, snow = -1;
    static inline bool placed = false;
};

TEST_F(PlasmaOnKWinWayland, SnowFallsAndPilesOnTheXtermAndTheDriftRestsOnThePanel) {
    const QRect p = *panel();
    // Five rows directly above the panel, 40 pixels in from each end: a panel top at 756 gives
    // rows 751 to 755.
    const QRect onPanel(p.left() + 40, p.top() - 5, p.width() - 80, 5);
    EXPECT_TRUE(test::piledAndOnTheGround(*kwin, {*frameOf(xterm)}, onPanel, "piles.png", 25));
    EXPECT_TRUE(waitFor([] { return kwin->snowLog().contains("window list: KWin's own"); }, 10))
        << kwin->snowLog().toStdString();
}

TEST_F(PlasmaOnKWinWayland, NoFlakeFallsOverThePanel) {
    const QRect p = *panel();
    // This area lies inside the xterm's black window, where bright pixels stand out. Without it,
    // an absence of snow would pass the panel check below.
    ASSERT_TRUE(waitFor([] { return snowShare(kwin->screenshot(), QRect(320, 300, 500, 240)) > 0.0005; }, 20))
        << "no snow falls at all";
    // The inset keeps the panel's edges out. For a panel of 1280x44 it leaves 1272x36, or 45792
    // pixels, so the limit of 0.0003 lets at most 13 changing pixels pass.
    const double flakes = flakesOver(p.adjusted(4, 4, -4, -4));
    EXPECT_LT(flakes, 0.0003) << "flakes over the panel " << p.width() << "x" << p.height() << ": " << flakes
                              << " (" << kwin->dir() << "/panel.png)";
}

TEST_F(PlasmaOnKWinWayland, OurIconIsAnItemOfPlasmasTray) {
    std::string items;
    const bool registered = waitFor(
        [&] {
            // A shell is used for the redirection: the reply goes to a file in the test folder,
            // which is read back below.
            const int status = kwin->run({"sh", "-c",
                                          "dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher "
                                          "/StatusNotifierWatcher org.freedesktop.DBus.Properties.Get "
                                          "string:org.kde.StatusNotifierWatcher "
                                          "string:RegisteredStatusNotifierItems > " + kwin->dir() + "/items.txt"});
            items = kwin->readFile("items.txt");
            // The call also succeeds with an empty list, so the reply must hold at least one
            // string entry too.
            return status == 0 && items.find("string \"") != std::string::npos;
        },
        30);
    EXPECT_TRUE(registered) << "no StatusNotifier item registered: " << items;
}

} // namespace
} // namespace snihoviia
