// The program in a GNOME Shell session (gnome-shell --headless --wayland), with
// Сніговія's Shell extension installed as the package installs it: a native GTK window
// and an xterm, judged by the shell's own screenshots; windows are placed, raised and
// made full screen through the shell's Eval, clicks go through a Clutter virtual pointer.
#include "harness/Compositor.h"

#include "harness/Desktop.h"

#include <QCoreApplication>
#include <QDBusVariant>
#include <QDBusMessage>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>

#include <signal.h>
#include <sys/wait.h>

namespace snihoviia {
namespace {

using test::snowShare;
using test::stripAbove;
using test::waitFor;

const char* const snowIni = "[General]\nrate=100\ngarlands=false\nfir=false\n";
const QRect ground(0, 795, 1280, 5);
const QRect screen(0, 0, 1280, 800);

class GnomeShellCases : public ::testing::Test {
protected:
    static void startSuite(bool x11) {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "wayland_test";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        shell = new test::GnomeShell(x11, true);
        if (!shell->ready()) return;
        // Dark, so that only snow is bright over it.
        // On X11 the GTK window is an X client too.
        native = shell->spawn({"gtk3-demo"}, {{"GDK_BACKEND", x11 ? "x11" : "wayland"}, {"GTK_THEME", "Adwaita:dark"}},
                              "native.log");
        xterm = shell->spawn({"xterm", "-bg", "black", "-fg", "grey", "-e", "sleep", "3600"}, {}, "xterm.log");
        if (!waitFor([] { return frameOf(native) && frameOf(xterm); }, 30)) return;
        placed = setFrame(native, QRect(40, 180, 560, 420)) && setFrame(xterm, QRect(700, 320, 440, 280));
        if (!placed) placing = QJsonDocument(windows()).toJson().toStdString();
        snow = shell->startSnow({"--prefill", "--debug"}, snowIni);
    }
    static void TearDownTestSuite() {
        delete shell;
        shell = nullptr;
    }
    void SetUp() override {
        if (!shell->skipReason().empty()) GTEST_SKIP() << shell->skipReason();
        ASSERT_TRUE(shell->ready()) << shell->dir() << "\n" << shell->readFile("shell.log");
        ASSERT_TRUE(placed) << "the windows did not show up or would not move: " << shell->dir() << "\n" << placing;
    }

    // Every window the shell manages, bottom to top: pid, frame, type, whether it has the focus.
    static QJsonArray windows() {
        const auto r = shell->eval(
            "JSON.stringify(global.get_window_actors().map(a => { const w = a.get_meta_window(), f = w.get_frame_rect();"
            "  return {pid: w.get_pid(), x: f.x, y: f.y, width: f.width, height: f.height, type: w.get_window_type(),"
            "          focus: global.display.focus_window === w, parent: a.get_parent().name || ''}; }))");
        if (!r) return {};
        // Eval gives the value as JSON: here a string holding JSON.
        return QJsonDocument::fromJson(QJsonDocument::fromJson("[" + r->toUtf8() + "]").array()[0].toString().toUtf8())
            .array();
    }
    static std::optional<QRect> frameOf(pid_t pid) {
        for (const QJsonValue& v : windows()) {
            const QJsonObject w = v.toObject();
            if (w["pid"].toInt() == pid && w["type"].toInt() == 0)
                return QRect(w["x"].toInt(), w["y"].toInt(), w["width"].toInt(), w["height"].toInt());
        }
        return std::nullopt;
    }
    static int32_t focusedPid() {
        for (const QJsonValue& v : windows())
            if (v.toObject()["focus"].toBool()) return v.toObject()["pid"].toInt();
        return -1;
    }
    // Runs `what` on the normal window of `pid` as `w`.
    static bool onWindow(pid_t pid, const QString& what) {
        const auto r = shell->eval(QStringLiteral("(() => { const a = global.get_window_actors().find(a => "
                                                  "a.get_meta_window().get_pid() === %1 && "
                                                  "a.get_meta_window().get_window_type() === 0);"
                                                  "  if (!a) return false; const w = a.get_meta_window(); %2; "
                                                  "return true; })()")
                                       .arg(pid)
                                       .arg(what));
        return r && *r == QLatin1String("true");
    }
    // Asked again until it holds: a window just mapped is still being placed by the shell.
    static bool setFrame(pid_t pid, QRect f) {
        // The X window takes the new size but keeps its place without the move of its own.
        const QString move = QStringLiteral("w.move_resize_frame(true, %1, %2, %3, %4); w.move_frame(true, %1, %2)")
                                 .arg(f.x())
                                 .arg(f.y())
                                 .arg(f.width())
                                 .arg(f.height());
        return waitFor([&] {
            if (frameOf(pid) && frameOf(pid)->topLeft() == f.topLeft()) return true;
            onWindow(pid, move);
            return false;
        }, 15);
    }
    static bool activate(pid_t pid) {
        return onWindow(pid, "w.activate(global.get_current_time())") &&
               waitFor([&] { return focusedPid() == pid; }, 5);
    }
    // Nothing moves over `area` for a while: no snow falls there.
    static bool still(const QRect& area) {
        const QImage first = shell->screenshot().copy(area);
        bool same = true;
        QImage now;
        waitFor([&] {
            same = same && (now = shell->screenshot().copy(area)) == first;
            return !same;
        }, 1.5);
        if (!same) {
            first.save(QString::fromStdString(shell->dir() + "/moved-before.png"));
            now.save(QString::fromStdString(shell->dir() + "/moved-after.png"));
        }
        return same && !first.isNull();
    }

    static inline test::GnomeShell* shell = nullptr;
    static inline pid_t native = -1, xterm = -1, snow = -1;
    static inline bool placed = false;
    static inline std::string placing;
};

struct GnomeCases : GnomeShellCases {
    static void SaysItReadsTheShellsListThroughTheExtension() {
        EXPECT_TRUE(waitFor([] { return shell->snowLog().contains("window list: GNOME Shell's own"); }, 30))
            << shell->snowLog().toStdString();
        const QStringList lines = shell->snowLog().split('\n').filter("Wayland session");
        ASSERT_EQ(lines.size(), 1) << "one line";
        EXPECT_FALSE(lines[0].contains("stay off")) << lines[0].toStdString();
        EXPECT_FALSE(shell->snowLog().contains("no compositing manager")) << shell->snowLog().toStdString();
        // The native window and the xterm.
        EXPECT_TRUE(waitFor([] { return shell->snowLog().contains(" windows=2 "); }, 30)) << shell->snowLog().toStdString();
    }

    static void NativeAndXWaylandWindowsGetPiles() {
        EXPECT_TRUE(test::piledAndOnTheGround(*shell, {*frameOf(native), *frameOf(xterm)}, ground, "gnome-piles.png", 30));
    }

    // The snow's actors go below the shell's chrome: the top bar and a notice shown over
    // the snow stay as they are while it falls.
    static void TheTopBarAndANotificationStayClear() {
        // The shell's own notices first out of the way (they take turns in the banner).
        ASSERT_TRUE(shell->eval("Main.messageTray.getSources().forEach(s => s.destroy()), true"));
        ASSERT_TRUE(shell->eval("Main.notify('Сніговія test', 'a notice over the snow'), true"));
        std::optional<QString> box;
        ASSERT_TRUE(waitFor([&] {
            box = shell->eval("(() => { const b = Main.messageTray._bannerBin, n = Main.messageTray._notification;"
                              " if (!b || !b.mapped || b.height < 20 || !n || n.title !== 'Сніговія test') return '';"
                              // Shown, not sliding in.
                              " if (Main.messageTray._notificationState !== 2 || b.get_transformed_position()[1] < 0) return '';"
                              " const [x, y] = b.get_transformed_position(); const [w, h] = b.get_transformed_size();"
                              " return [x, y, w, h].map(Math.round).join(' '); })()");
            return box && box->size() > 2;
        }, 10)) << "no banner";
        const QStringList n = box->mid(1, box->size() - 2).split(' ');
        // The banner's middle: the box without its rounded corners and shadow.
        const QRect banner = QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()).adjusted(30, 20, -30, -20);
        // The top bar but its clock.
        const QRect barLeft(0, 0, 500, 30), barRight(800, 0, 480, 30);
        const QImage first = shell->screenshot();
        bool fell = false;
        std::string changed;
        QImage now;
        waitFor([&] {
            now = shell->screenshot();
            fell = fell || now.copy(0, 300, 1280, 400) != first.copy(0, 300, 1280, 400);
            for (const auto& [what, area] : {std::pair{"the banner", banner}, {"the top bar", barLeft}, {"the top bar", barRight}})
                if (changed.empty() && now.copy(area) != first.copy(area)) changed = what;
            return !changed.empty();
        }, 2);
        now.save(QString::fromStdString(shell->dir() + "/gnome-chrome.png"));
        first.save(QString::fromStdString(shell->dir() + "/gnome-chrome-first.png"));
        EXPECT_TRUE(fell) << "no snow fell";
        EXPECT_TRUE(changed.empty()) << "something was drawn over " << changed << " (" << banner.x() << "," << banner.y()
                                     << " " << banner.width() << "x" << banner.height() << "): " << shell->dir();
        EXPECT_EQ(snowShare(first, QRect(0, 31, 1280, 1)), 0) << "snow in the top bar";
        shell->eval("Main.messageTray.getSources().forEach(s => s.destroy()), true");
    }

    static void ClicksThroughTheSnowReachBothWindows() {
        ASSERT_TRUE(waitFor([] { return test::mappedOverlays(shell->display()) > 0; }, 30)) << shell->snowLog().toStdString();
        // Through the snow, not past a program that shows none.
        ASSERT_TRUE(waitFor([] { return snowShare(shell->screenshot(), ground) > 0.8; }, 20)) << "no drift shows";
        // Under Wayland the shell sends a click where its pick says: never to the snow.
        if (!shell->x11()) {
            EXPECT_EQ(snowPicks(), QStringLiteral("0")) << "points where a click would go to the snow";
        }
        passesClicks();
    }
    // What the shell's pick finds at a grid of points over the screen: how many of them
    // are in the snow's group.
    static QString snowPicks() {
        return shell
            ->eval("(() => { const {Clutter} = imports.gi; let n = 0;"
                   " for (let x = 20; x < 1280; x += 80) for (let y = 60; y < 800; y += 80) {"
                   "  for (let a = global.stage.get_actor_at_pos(Clutter.PickMode.REACTIVE, x, y); a; a = a.get_parent())"
                   "   if (a.name === 'snihoviia-snow') { ++n; break; } }"
                   " return String(n); })()")
            .value_or(QStringLiteral("eval failed"))
            .remove('"');
    }
    static void passesClicks() {
        for (const auto& [from, to] : {std::pair{xterm, native}, std::pair{native, xterm}}) {
            ASSERT_TRUE(activate(from));
            const QRect target = *frameOf(to);
            ASSERT_TRUE(shell->click(target.center() + QPoint(0, target.height() / 4)));
            EXPECT_TRUE(waitFor([&] { return focusedPid() == to; }, 5))
                << (to == native ? "native" : "XWayland") << " window; focused: " << focusedPid();
        }
    }

    static void TheMenuOpensFromTheTopBarButton() {
        std::optional<QString> at;
        ASSERT_TRUE(waitFor([&] {
            at = shell->eval("(() => { const b = Main.panel.statusArea['snihoviia']; if (!b || !b.mapped) return '';"
                             " const [x, y] = b.get_transformed_position(); const [w, h] = b.get_transformed_size();"
                             " return [x + w / 2, y + h / 2].map(Math.round).join(' '); })()");
            return at && at->size() > 2;
        }, 20)) << "no button in the top bar";
        const QStringList p = at->mid(1, at->size() - 2).split(' ');
        const QPoint button(p[0].toInt(), p[1].toInt());
        EXPECT_LT(button.y(), 32);
        auto menuShown = [] {
            for (const QJsonValue& v : windows()) {
                const QJsonObject w = v.toObject();
                if (w["pid"].toInt() == snow && w["parent"].toString() != QLatin1String("snihoviia-snow") &&
                    w["width"].toInt() > 100 && w["width"].toInt() < 1280)
                    return true;
            }
            return false;
        };
        ASSERT_FALSE(menuShown());
        ASSERT_TRUE(shell->click(button));
        EXPECT_TRUE(waitFor(menuShown, 10)) << "no menu";
        shell->screenshot().save(QString::fromStdString(shell->dir() + "/gnome-menu.png"));
        // A second click closes it.
        ASSERT_TRUE(shell->click(button));
        EXPECT_TRUE(waitFor([&] { return !menuShown(); }, 10)) << "the menu stays";
    }

    static void AFullScreenWindowNativeOrXClearsTheSnow() {
        for (const pid_t w : {native, xterm}) {
            const char* what = w == native ? "native" : "XWayland";
            ASSERT_TRUE(activate(w)) << what;
            ASSERT_TRUE(onWindow(w, "w.make_fullscreen()")) << what;
            ASSERT_TRUE(waitFor([&] { return frameOf(w) == screen; }, 10)) << what;
            EXPECT_TRUE(waitFor([] { return still(screen); }, 10)) << "snow over the full-screen " << what << " window";
            shell->screenshot().save(QString::fromStdString(shell->dir() + "/gnome-fullscreen-" + what + ".png"));
            ASSERT_TRUE(onWindow(w, "w.unmake_fullscreen()")) << what;
            EXPECT_TRUE(waitFor([] { return snowShare(shell->screenshot(), ground) > 0.8; }, 20))
                << "the drift did not come back after the " << what << " window";
        }
    }

    // Last: the extension turned off while the program runs, turned on again from the
    // notice, then off for a new start of the program.
    static void WithoutTheExtensionNoSnowClicksPassAndTheNoticeTurnsItOn() {
        ASSERT_TRUE(waitFor([] { return test::mappedOverlays(shell->display()) > 0; }, 30));
        ASSERT_TRUE(shell->setExtensionOn(false));
        EXPECT_TRUE(waitFor([] { return test::mappedOverlays(shell->display()) == 0; }, 10)) << "the overlays stay";
        EXPECT_TRUE(waitFor([] { return shell->snowLog().contains("is installed but off"); }, 10))
            << shell->snowLog().toStdString();
        // The notice, in Ukrainian, with the button that turns the extension on.
        const QString find = QStringLiteral(
            "Main.messageTray.getSources().flatMap(s => s.notifications).filter(n => n.title === "
            "'Сніговія: сніг і гірлянди вимкнено' && n.bannerBodyText.includes('розширення «Сніговія»'))");
        std::optional<QString> count;
        EXPECT_TRUE(waitFor([&] { return (count = shell->eval(find + ".length")) && *count == QLatin1String("1"); }, 15))
            << (count ? count->toStdString() : "eval failed");
        ASSERT_TRUE(shell->eval(find + "[0].actions.find(a => a.label === 'Увімкнути розширення').callback(), true"));
        EXPECT_TRUE(waitFor([] { return test::mappedOverlays(shell->display()) > 0; }, 15)) << "the snow did not come";
        EXPECT_TRUE(waitFor([] { return shell->snowLog().split('\n').filter("Wayland session").last().contains(
                                            "window list: GNOME Shell's own"); }, 5))
            << shell->snowLog().toStdString();
        EXPECT_TRUE(waitFor([] { return !still(QRect(0, 150, 1280, 650)); }, 10)) << "no snow falls";
        shell->screenshot().save(QString::fromStdString(shell->dir() + "/gnome-turned-on.png"));
        // New overlay windows, new surfaces: still out of the pick.
        EXPECT_EQ(snowPicks(), QStringLiteral("0"));
        passesClicks();

        // A new start with the extension off: no snow, every click reaches its window, the
        // line says why, and the notice is not given twice in one session.
        ASSERT_TRUE(shell->setExtensionOn(false));
        ASSERT_EQ(::kill(snow, SIGTERM), 0);
        ASSERT_TRUE(waitFor([] { return ::waitpid(snow, nullptr, WNOHANG) == snow; }, 10));
        std::filesystem::remove(shell->dir() + "/snow.log");
        shell->eval("Main.messageTray.getSources().forEach(s => s.destroy()), true");
        snow = shell->startSnow({"--prefill", "--debug"}, snowIni);
        ASSERT_TRUE(waitFor([] { return shell->snowLog().contains("Wayland session"); }, 30));
        const QString line = shell->snowLog().split('\n').filter("Wayland session").value(0);
        EXPECT_TRUE(line.contains("so the snow and the garlands stay off here: Сніговія's GNOME Shell extension "
                                  "(snihoviia@snihoviia.ua) is installed but off"))
            << line.toStdString();
        EXPECT_TRUE(waitFor([] { return shell->snowLog().contains("screen 0: "); }, 30));
        EXPECT_EQ(test::mappedOverlays(shell->display()), 0);
        // Below the notices, which come and go.
        EXPECT_TRUE(waitFor([] { return still(QRect(0, 150, 1280, 650)); }, 6)) << "snow falls";
        shell->screenshot().save(QString::fromStdString(shell->dir() + "/gnome-extension-off.png"));
        for (const auto& [from, to] : {std::pair{xterm, native}, std::pair{native, xterm}}) {
            ASSERT_TRUE(activate(from));
            ASSERT_TRUE(shell->click(frameOf(to)->center()));
            EXPECT_TRUE(waitFor([&] { return focusedPid() == to; }, 5)) << "focused: " << focusedPid();
        }
        waitFor([] { return false; }, 9); // past the program's first seconds, when notices fall due
        EXPECT_EQ(shell->eval(find + ".length"), QStringLiteral("0")) << "told twice";
    }
    // The shell's stacking order: the xterm raised over the native window's top hides
    // the pile there (over the terminal's black, below its title bar).
    static void TheWindowInFrontHidesThePileBehindIt() {
        const QRect n = *frameOf(native), old = *frameOf(xterm);
        const QRect covered(n.left() + 200, n.top() - 5, 160, 5);
        QImage shot;
        ASSERT_TRUE(waitFor([&] { return snowShare(shot = shell->screenshot(), covered) > 0.8; }, 20))
            << "no pile on the native window to begin with: " << snowShare(shot, covered);
        ASSERT_TRUE(setFrame(xterm, QRect(n.left() + 150, n.top() - 60, old.width(), old.height())));
        ASSERT_TRUE(activate(xterm));
        EXPECT_TRUE(waitFor([&] { return snowShare(shot = shell->screenshot(), covered) < 0.05; }, 10))
            << "the pile shows over the window in front: " << snowShare(shot, covered);
        shot.save(QString::fromStdString(shell->dir() + "/gnome-stacking.png"));
        ASSERT_TRUE(setFrame(xterm, old));
    }

    // Only the active workspace's windows carry snow.
    static void OnlyTheActiveWorkspacesWindowsHaveSnow() {
        const QRect n = *frameOf(native), x = *frameOf(xterm);
        // The native window's top left of where the xterm stood in front of it before.
        const QRect top(n.left() + 10, n.top() - 5, 120, 5);
        QImage shot;
        ASSERT_TRUE(waitFor([&] { return snowShare(shot = shell->screenshot(), top) > 0.8; }, 20))
            << snowShare(shot, top);
        ASSERT_TRUE(onWindow(native, "w.change_workspace_by_index(1, false)"));
        EXPECT_TRUE(waitFor([&] { return snowShare(shot = shell->screenshot(), top) < 0.05; }, 5))
            << "the pile of a window gone to another workspace stays: " << snowShare(shot, top);
        auto activateWorkspace = [](int i) {
            return shell->eval(QStringLiteral("global.workspace_manager.get_workspace_by_index(%1)"
                                              ".activate(global.get_current_time()), true")
                                   .arg(i))
                .has_value();
        };
        ASSERT_TRUE(activateWorkspace(1));
        // The shell may place it anew there.
        QRect there;
        EXPECT_TRUE(waitFor([&] {
            there = frameOf(native).value_or(QRect());
            shot = shell->screenshot();
            return snowShare(shot, stripAbove(there, 2)) > 0.3 && snowShare(shot, stripAbove(x)) < 0.05;
        }, 20)) << "on the other workspace: " << snowShare(shot, stripAbove(there, 2)) << " on the native window at "
                << there.x() << "," << there.y() << ", "
                << snowShare(shot, stripAbove(x)) << " where the xterm was";
        shot.save(QString::fromStdString(shell->dir() + "/gnome-workspace.png"));
        ASSERT_TRUE(onWindow(native, "w.change_workspace_by_index(0, false)"));
        ASSERT_TRUE(activateWorkspace(0));
    }

    // Where an AppIndicator extension hosts StatusNotifier items, the tray icon serves
    // and the top bar gets no second button.
    static void WithATrayHostTheIconServesAndNoSecondButton() {
        const char* host = "ubuntu-appindicators@ubuntu.com";
        if (!std::filesystem::exists(std::string("/usr/share/gnome-shell/extensions/") + host))
            GTEST_SKIP() << "gnome-shell-extension-appindicator is not installed";
        ASSERT_TRUE(shell->setExtensions({"snihoviia@snihoviia.ua", host}));
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(shell->bus()), "snihoviia-test-sni");
        auto watcher = [&](const char* property) {
            QDBusMessage m = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                            "org.freedesktop.DBus.Properties", "Get");
            m << QStringLiteral("org.kde.StatusNotifierWatcher") << QString::fromLatin1(property);
            return bus.call(m, QDBus::Block, 3000).arguments().value(0).value<QDBusVariant>().variant();
        };
        ASSERT_TRUE(waitFor([&] { return watcher("IsStatusNotifierHostRegistered").toBool(); }, 15)) << "no host";
        ASSERT_EQ(::kill(snow, SIGTERM), 0);
        ASSERT_TRUE(waitFor([] { return ::waitpid(snow, nullptr, WNOHANG) == snow; }, 10));
        snow = shell->startSnow({"--prefill", "--debug"}, snowIni);
        EXPECT_TRUE(waitFor([&] { return !watcher("RegisteredStatusNotifierItems").toStringList().isEmpty(); }, 20))
            << "the program's icon did not register";
        ASSERT_TRUE(waitFor([] { return test::mappedOverlays(shell->display()) > 0; }, 30));
        EXPECT_EQ(shell->eval("!!Main.panel.statusArea['snihoviia']"), QStringLiteral("false")) << "a second button";
        shell->screenshot().save(QString::fromStdString(shell->dir() + "/gnome-appindicator.png"));
        ASSERT_TRUE(shell->setExtensionOn(true));
    }

    // GNOME on X11: the same extension; nothing to say while it runs.
    static void OnX11TheListIsTheShellsAndNothingIsSaid() {
        EXPECT_TRUE(waitFor([] { return shell->snowLog().contains(" windows=2 "); }, 30)) << shell->snowLog().toStdString();
        EXPECT_FALSE(shell->snowLog().contains("snihoviia: ")) << shell->snowLog().toStdString();
    }

    // GNOME on X11 with the extension turned off: the shell's own pick would give the
    // overlays the click that focuses or raises a window (seen: an xterm under them is
    // never focused by a click), so they go, and the line says why; the clicks then reach.
    static void OnX11WithoutTheExtensionTheSnowGoesAndClicksPass() {
        ASSERT_TRUE(waitFor([] { return test::mappedOverlays(shell->display()) > 0; }, 30));
        ASSERT_TRUE(shell->setExtensionOn(false));
        EXPECT_TRUE(waitFor([] { return test::mappedOverlays(shell->display()) == 0; }, 10)) << "the overlays stay";
        EXPECT_TRUE(waitFor([] {
            return shell->snowLog().contains("snihoviia: GNOME on X11 without Сніговія's Shell extension: GNOME Shell "
                                             "would give the snow the click that focuses or raises the window under "
                                             "it, so the snow and the garlands stay off here: Сніговія's GNOME Shell "
                                             "extension (snihoviia@snihoviia.ua) is installed but off");
        }, 10)) << shell->snowLog().toStdString();
        EXPECT_TRUE(waitFor([] { return still(QRect(0, 150, 1280, 650)); }, 6)) << "snow falls";
        for (const auto& [from, to] : {std::pair{xterm, native}, std::pair{native, xterm}}) {
            ASSERT_TRUE(activate(from));
            ASSERT_TRUE(shell->click(frameOf(to)->center()));
            EXPECT_TRUE(waitFor([&] { return focusedPid() == to; }, 5)) << "focused: " << focusedPid();
        }
        // On again: the snow is back.
        ASSERT_TRUE(shell->setExtensionOn(true));
        EXPECT_TRUE(waitFor([] { return test::mappedOverlays(shell->display()) > 0; }, 15)) << "the snow did not come";
        shell->screenshot().save(QString::fromStdString(shell->dir() + "/gnome-x11-turned-on.png"));
    }
};

class GnomeSession : public GnomeShellCases {
protected:
    static void SetUpTestSuite() { startSuite(false); }
};
class GnomeX11Session : public GnomeShellCases {
protected:
    static void SetUpTestSuite() { startSuite(true); }
};

TEST_F(GnomeSession, SaysItReadsTheShellsListThroughTheExtension) { GnomeCases::SaysItReadsTheShellsListThroughTheExtension(); }
TEST_F(GnomeSession, NativeAndXWaylandWindowsGetPiles) { GnomeCases::NativeAndXWaylandWindowsGetPiles(); }
TEST_F(GnomeSession, TheTopBarAndANotificationStayClear) { GnomeCases::TheTopBarAndANotificationStayClear(); }
TEST_F(GnomeSession, ClicksThroughTheSnowReachBothWindows) { GnomeCases::ClicksThroughTheSnowReachBothWindows(); }
TEST_F(GnomeSession, TheMenuOpensFromTheTopBarButton) { GnomeCases::TheMenuOpensFromTheTopBarButton(); }
TEST_F(GnomeSession, TheWindowInFrontHidesThePileBehindIt) { GnomeCases::TheWindowInFrontHidesThePileBehindIt(); }
TEST_F(GnomeSession, OnlyTheActiveWorkspacesWindowsHaveSnow) { GnomeCases::OnlyTheActiveWorkspacesWindowsHaveSnow(); }
TEST_F(GnomeSession, AFullScreenWindowNativeOrXClearsTheSnow) { GnomeCases::AFullScreenWindowNativeOrXClearsTheSnow(); }
TEST_F(GnomeSession, WithATrayHostTheIconServesAndNoSecondButton) {
    GnomeCases::WithATrayHostTheIconServesAndNoSecondButton();
}
TEST_F(GnomeSession, WithoutTheExtensionNoSnowClicksPassAndTheNoticeTurnsItOn) { GnomeCases::WithoutTheExtensionNoSnowClicksPassAndTheNoticeTurnsItOn(); }

// The same extension and checks with gnome-shell --x11 on an Xvfb of its own.
TEST_F(GnomeX11Session, TheListIsTheShellsAndNothingIsSaid) { GnomeCases::OnX11TheListIsTheShellsAndNothingIsSaid(); }
TEST_F(GnomeX11Session, WindowsGetPiles) { GnomeCases::NativeAndXWaylandWindowsGetPiles(); }
TEST_F(GnomeX11Session, TheTopBarAndANotificationStayClear) { GnomeCases::TheTopBarAndANotificationStayClear(); }
TEST_F(GnomeX11Session, ClicksThroughTheSnowReachBothWindows) { GnomeCases::ClicksThroughTheSnowReachBothWindows(); }
TEST_F(GnomeX11Session, TheMenuOpensFromTheTopBarButton) { GnomeCases::TheMenuOpensFromTheTopBarButton(); }
TEST_F(GnomeX11Session, TheWindowInFrontHidesThePileBehindIt) { GnomeCases::TheWindowInFrontHidesThePileBehindIt(); }
TEST_F(GnomeX11Session, AFullScreenWindowClearsTheSnow) { GnomeCases::AFullScreenWindowNativeOrXClearsTheSnow(); }
TEST_F(GnomeX11Session, WithoutTheExtensionTheSnowGoesAndClicksPass) {
    GnomeCases::OnX11WithoutTheExtensionTheSnowGoesAndClicksPass();
}

} // namespace
} // namespace snihoviia
