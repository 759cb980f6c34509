// Which window list a session gets, and what its line says it cannot see.
#include "main/WaylandSession.h"

#include <gtest/gtest.h>

#include <map>

namespace snihoviia {
namespace {

// Feeds made-up session facts to the functions that pick a window list and decide whether the
// overlays may show, and compares the answers with tables. In the first test the facts start from
// an environment lookup, and the results of probing the session are filled in by hand; the other
// tests set the facts directly. The same facts then go to the choice of list, the English line and
// the Ukrainian sentence, which must agree on whether the snow stays off. A new reason for keeping
// it off therefore has to show in both texts.
TEST(WaylandSession, EachSessionGetsItsListAndALineNamingTheBlindSpot) {
    struct Case {
        const char* what;
        // The whole environment the session sees: a name that is not in the map reads as an empty
        // value, not as the test process's own variable.
        std::map<std::string, QByteArray> env;
        // What the environment alone cannot tell. With SWAYSOCK set but ipcAnswers false, the
        // choice falls back to the X list.
        bool ipcAnswers, kwinScript, xList;
        WindowList list;
        const char* says; // empty: no line
        // The expected outcome for windows drawn through X, whatever the cause; false means the
        // line must say "stay off", unless layerShell is set.
        bool passClicks = true;
        const char* clickCatchingXwayland = "";
        bool layerShell = false;
        // No value means that nothing is known of an extension, which differs from
        // ExtensionState::missing: the plain GNOME row keeps its snow, the row with the extension
        // missing does not.
        std::optional<ExtensionState> gnome = std::nullopt;
    } cases[] = {
        {"an X11 session", {{"DISPLAY", ":0"}}, false, false, true, WindowList::x11, ""},
        {"sway", {{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/s.sock"}}, true, false, true, WindowList::ipc,
         "i3 IPC (/run/s.sock), native and XWayland windows"},
        {"sway before 1.9", {{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/s.sock"}}, true, false, true,
         WindowList::ipc,
         "native and XWayland windows; it cannot see popups and layer-shell surfaces (bars count by the edges "
         "they keep free); this sway (before 1.9) gives an XWayland window every click under it, whatever its "
         "input shape, so the snow and the garlands stay off here",
         false},
        {"sway before 1.9 with the layer shell", {{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/s.sock"}},
         true, false, true, WindowList::ipc, "i3 IPC (/run/s.sock), native and XWayland windows", false, "", true},
        {"another wlroots compositor with the layer shell over an XWayland that keeps the clicks",
         {{"WAYLAND_DISPLAY", "w"}}, false, false, false, WindowList::none, "no window list", false, "22.1.9", true},
        {"i3-IPC by session type", {{"XDG_SESSION_TYPE", "wayland"}, {"I3SOCK", "/run/i.sock"}}, true, false, false,
         WindowList::ipc, "i3 IPC (/run/i.sock)"},
        {"sway not answering", {{"WAYLAND_DISPLAY", "w"}, {"SWAYSOCK", "/run/s.sock"}}, false, false, true,
         WindowList::x11, "does not answer"},
        {"KWin with its script", {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, false, true, true,
         WindowList::kwin, "KWin's own"},
        {"KWin over an XWayland that keeps the clicks", {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "KDE"}},
         false, true, true, WindowList::kwin,
         "KWin's own, reported by a script loaded into it, native and XWayland windows, panels and work areas; it "
         "cannot see popups; this XWayland (22.1.9) gives its windows every click over them, whatever their input "
         "shape, so the snow and the garlands stay off here",
         false, "22.1.9"},
        {"KWin with the layer shell over an XWayland that keeps the clicks",
         {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, false, true, true, WindowList::kwin,
         "KWin's own, reported by a script loaded into it, native and XWayland windows, panels and work areas; it "
         "cannot see popups",
         false, "22.1.9", true},
        {"GNOME", {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, false, false, true,
         WindowList::x11, "native Wayland windows, which get no snow (GNOME"},
        {"GNOME with the Shell extension", {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}, false, false,
         true, WindowList::gnome, "GNOME Shell's own, reported by Сніговія's Shell extension (snihoviia@snihoviia.ua)",
         true, "", false, ExtensionState::on},
        {"GNOME with the Shell extension off", {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}, false,
         false, true, WindowList::x11, "installed but off: turn it on in the Extensions app", false, "", false,
         ExtensionState::off},
        {"GNOME without the Shell extension", {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}, false,
         false, true, WindowList::x11, "then log out and in (under Wayland GNOME Shell finds an extension installed "
         "during a session only at the next login)", false, "", false, ExtensionState::missing},
        {"GNOME with the Shell extension broken", {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}, false,
         false, true, WindowList::x11, "failed in this GNOME Shell", false, "", false, ExtensionState::broken},
        {"weston", {{"WAYLAND_DISPLAY", "w"}}, false, false, false, WindowList::none,
         "no window list: the compositor publishes none, not even of XWayland windows; snow falls and drifts along "
         "the bottom, no window gets any"},
        {"weston over an XWayland that keeps the clicks", {{"WAYLAND_DISPLAY", "w"}}, false, false, false,
         WindowList::none,
         "no window list: the compositor publishes none, not even of XWayland windows; this XWayland (22.1.9) "
         "gives its windows every click over them, whatever their input shape, so the snow and the garlands stay "
         "off here (SNIHOVIIA_FORCE_OVERLAY=1 shows them all the same",
         false, "22.1.9"},
    };
    for (const Case& c : cases) {
        SessionFacts f = sessionFromEnvironment([&](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? QByteArray() : it->second;
        });
        f.ipcAnswers = c.ipcAnswers;
        f.kwinScript = c.kwinScript;
        f.xListPublished = c.xList;
        // A row that names an XWayland release is barred by that release alone. "KWin over an
        // XWayland that keeps the clicks" has passClicks false and "22.1.9", whose first character
        // is not zero, so this fact becomes true and only clickCatchingXwayland can keep the snow
        // off. "sway before 1.9" has an empty release, so the fact stays false and is itself the
        // reason.
        f.overlaysPassClicks = c.passClicks || *c.clickCatchingXwayland;
        f.clickCatchingXwayland = QString::fromUtf8(c.clickCatchingXwayland);
        f.layerShell = c.layerShell;
        f.gnomeExtension = c.gnome;
        // The compositor's own list comes before the X one: the KWin rows publish both and expect
        // kwin. Without either the answer is none, as for weston.
        EXPECT_EQ(chooseWindowList(f), c.list) << c.what;
        // The left side guards the right one: an empty optional must not be dereferenced, and
        // counts as not keeping the overlays off.
        EXPECT_EQ(gnomeKeepsOverlaysOff(f), c.gnome && *c.gnome != ExtensionState::on) << c.what;
        const QString line = sessionLine(f);
        // The user is told the same in Ukrainian, naming what keeps the clicks.
        const QString why = barredSentence(f);
        EXPECT_EQ(why.isEmpty(), !line.contains("stay off")) << c.what;
        if (!why.isEmpty()) {
            // The order of these choices is the order of precedence. "GNOME with the Shell
            // extension off" also has overlaysPassClicks false, yet the sentence must name the
            // extension and not sway.
            EXPECT_TRUE(why.contains(c.gnome                     ? QStringLiteral("без розширення «Сніговія» для GNOME Shell")
                                     : *c.clickCatchingXwayland ? QString::fromUtf8(c.clickCatchingXwayland)
                                                                : QStringLiteral("sway (старший за 1.9)")))
                << c.what << ": " << why.toStdString();
        }
        // An empty text expects silence, so there is no opening or detail left to check.
        if (!*c.says) {
            EXPECT_TRUE(line.isEmpty()) << c.what;
            continue;
        }
        EXPECT_TRUE(line.startsWith(c.layerShell ? "snihoviia: Wayland session, drawing in the compositor's layer shell "
                                                   "(surfaces above the windows that every click passes through)"
                                                 : "snihoviia: Wayland session, drawing through XWayland; "))
            << c.what << ": " << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.says))) << c.what << ": " << line.toStdString();
        EXPECT_FALSE(line.contains('\n')) << c.what;
        // Layer surfaces pass the clicks whatever sway or XWayland do with X windows.
        EXPECT_EQ(line.contains("stay off"), !c.passClicks && !c.layerShell) << c.what << ": " << line.toStdString();
        // Where the snow stays off the line says so only, and how to show it all the same.
        if (line.contains("stay off")) {
            // Weston's ordinary line promises that snow falls and drifts along the bottom; the
            // barred one must drop that clause.
            EXPECT_TRUE(line.contains("SNIHOVIIA_FORCE_OVERLAY=1") && !line.contains("snow falls"))
                << c.what << ": " << line.toStdString();
        }
    }
}

// GNOME on X11: the shell's own pick would give the overlays the clicks that focus and
// raise windows; another window manager of a GNOME session (no shell) would not.
TEST(WaylandSession, GnomeOnX11KeepsTheSnowOffWithoutTheExtension) {
    // The states fall into two pairs: off and missing keep the snow away, while on and noShell
    // leave it and print nothing.
    for (const auto state : {ExtensionState::on, ExtensionState::off, ExtensionState::missing, ExtensionState::noShell}) {
        SessionFacts f;
        f.desktop = QStringLiteral("GNOME");
        f.xListPublished = true;
        f.gnomeExtension = state;
        const bool off = state == ExtensionState::off || state == ExtensionState::missing;
        EXPECT_EQ(gnomeKeepsOverlaysOff(f), off);
        // The list is chosen apart from the bar: with the extension off or missing the X list is
        // still picked, though no snow will use it.
        EXPECT_EQ(chooseWindowList(f), state == ExtensionState::on ? WindowList::gnome : WindowList::x11);
        const QString line = sessionLine(f);
        EXPECT_EQ(barredSentence(f).isEmpty(), !off) << barredSentence(f).toStdString();
        if (!off) {
            EXPECT_TRUE(line.isEmpty()) << line.toStdString();
            continue;
        }
        EXPECT_TRUE(line.startsWith("snihoviia: GNOME on X11 without Сніговія's Shell extension: GNOME Shell would "
                                    "give the snow the click that focuses or raises the window under it, so the snow "
                                    "and the garlands stay off here"))
            << line.toStdString();
        // The advice depends on the state: an installed extension only has to be turned on, a
        // missing one also needs a new login.
        EXPECT_TRUE(line.contains(state == ExtensionState::off ? "installed but off" : "log out and in"))
            << line.toStdString();
    }
}

TEST(WaylandSession, OnlyAnOlderXWaylandKeepsTheClicksOverItsWindows) {
    struct Case {
        // The X server's release number, holding the version in decimal digits: 12201009 is
        // 10000000 + 22 * 100000 + 1 * 1000 + 9, hence "22.1.9". The rows close in on the limit
        // from both sides: 23.99.12 still keeps the clicks, 24.1.0 (12401000) passes them on.
        uint32_t release;
        const char* caught; // empty: passed on
    } cases[] = {{12201009, "22.1.9"}, {12101000, "21.1.0"}, {12399012, "23.99.12"}, {12401000, ""}, {12402003, ""}};
    for (const Case& c : cases) EXPECT_EQ(clickCatchingXwayland(c.release), QString::fromUtf8(c.caught)) << c.release;
}

TEST(WaylandSession, OverlaysShowOnlyWhereEveryClickPassesThem) {
    // Starts from default facts and applies one edit, so each row states just what differs from a
    // plain X11 session. The first row edits nothing and so also checks that the defaults allow
    // the overlays.
    auto facts = [](auto edit) {
        SessionFacts f;
        edit(f);
        return f;
    };
    struct Case {
        const char* name;
        SessionFacts facts;
        // The answers without and with the second argument set. Forcing changes only the last row:
        // it lifts the bar for GNOME without its extension, but not the one where X windows would
        // catch the clicks. A layer shell lifts that one even unforced.
        bool allowed, forcedAllowed;
    } cases[] = {
        {"X11 desktop", facts([](SessionFacts&) {}), true, true},
        {"sway that gives X windows every click", facts([](SessionFacts& f) { f.wayland = true; f.overlaysPassClicks = false; }), false, false},
        {"... but a layer shell", facts([](SessionFacts& f) { f.wayland = true; f.overlaysPassClicks = false; f.layerShell = true; }), true, true},
        {"XWayland that keeps the clicks", facts([](SessionFacts& f) { f.wayland = true; f.clickCatchingXwayland = "22.1.9"; }), false, false},
        {"GNOME with the extension", facts([](SessionFacts& f) { f.wayland = true; f.gnomeExtension = ExtensionState::on; }), true, true},
        {"GNOME without it", facts([](SessionFacts& f) { f.wayland = true; f.gnomeExtension = ExtensionState::off; }), false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlaysAllowed(c.facts, false), c.allowed) << c.name;
        EXPECT_EQ(overlaysAllowed(c.facts, true), c.forcedAllowed) << c.name;
    }
}

} // namespace
} // namespace snihoviia
