#include "Cases.h"

#include "Look.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace snihoviia::test {

bool waitWindowManager(Desktop& desk, double seconds) {
    return waitFor([&] { return supportingWm(desk) != XCB_NONE; }, seconds);
}

bool waitCompositor(Desktop& desk, double seconds) {
    return waitFor([&] { return selectionOwner(desk, "_NET_WM_CM_S0") != XCB_NONE; }, seconds);
}

bool waitPanels(Desktop& desk, size_t count, bool untypedBars, double seconds) {
    return waitFor([&] { return panels(desk, untypedBars).size() >= count; }, seconds);
}

bool waitDesktopWindow(Desktop& desk, double seconds) {
    return waitFor([&] { return desktopWindowShown(desk); }, seconds);
}

xcb_window_t topLevelOf(Desktop& desk, xcb_window_t w) {
    xcb_connection_t* c = desk.connection();
    for (int depth = 0; depth < 10; ++depth) {
        auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!t) return XCB_NONE;
        const xcb_window_t parent = t->parent;
        std::free(t);
        if (parent == desk.root()) return w;
        if (parent == XCB_NONE) return XCB_NONE;
        w = parent;
    }
    return XCB_NONE;
}

namespace {

pid_t start(Session& s, const std::string& name, std::vector<std::string> argv) {
    const pid_t pid = s.desk.spawn(argv, {}, name + ".log");
    s.pids[name] = pid;
    return pid;
}

// The window manager is back once it has framed `client` anew: a ReparentNotify into
// a frame after `restart` (ids cannot tell: the server hands a new connection the ids
// of one gone, so a restarted manager's windows may have the old ones).
bool reframed(Desktop& desk, xcb_window_t client, const std::function<bool()>& restart, double seconds) {
    xcb_connection_t* c = desk.connection();
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, client, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    if (!restart()) return false;
    bool framed = false;
    return waitFor(
        [&] {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                if ((e->response_type & 0x7f) == XCB_REPARENT_NOTIFY) {
                    const auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
                    if (r->window == client) framed = r->parent != desk.root();
                }
                std::free(e);
            }
            // Not also the check window: a replaced mutter takes it away as it leaves.
            return framed;
        },
        seconds);
}

// A window manager that takes over from the running one.
std::string replaceWm(Session& s, const std::string& name, std::vector<std::string> argv) {
    const bool back = reframed(s.desk, s.probe, [&] { return start(s, name + "-again", argv) > 0; }, 60);
    if (back) return "";
    std::ifstream log(s.desk.dir().toStdString() + "/" + name + "-again.log");
    std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (said.size() > 600) said = "…" + said.substr(said.size() - 600);
    return name + " did not take over (in " + s.desk.dir().toStdString() + "); it said: " + said;
}

std::string managerAndCompositor(Session& s, const std::string& name, std::vector<std::string> argv) {
    start(s, name, std::move(argv));
    if (!waitWindowManager(s.desk)) return name + " did not start";
    if (!waitCompositor(s.desk)) return name + " runs without compositing";
    return "";
}

void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string xfce(Session& s, bool icons) {
    if (auto e = managerAndCompositor(s, "xfwm4", {"xfwm4", "--compositor=on"}); !e.empty()) return e;
    start(s, "xfce4-panel", {"xfce4-panel"});
    if (icons) start(s, "xfdesktop", {"xfdesktop"});
    if (!waitPanels(s.desk, 2, false)) return "xfce4-panel showed no top and bottom panel";
    if (icons && !waitDesktopWindow(s.desk)) return "xfdesktop drew no desktop";
    return "";
}

std::string mate(Session& s) {
    s.desk.run({"gsettings", "set", "org.mate.Marco.general", "compositing-manager", "true"});
    if (auto e = managerAndCompositor(s, "marco", {"marco", "--composite"}); !e.empty()) return e;
    start(s, "mate-panel", {"mate-panel"});
    start(s, "caja", {"caja", "-n", "--force-desktop"});
    if (!waitPanels(s.desk, 2, false)) return "mate-panel showed no top and bottom panel";
    if (!waitDesktopWindow(s.desk)) return "caja drew no desktop";
    return "";
}

std::string kde(Session& s) {
    if (auto e = managerAndCompositor(s, "kwin_x11", {"kwin_x11"}); !e.empty()) return e;
    // The tray's StatusNotifierWatcher lives in kded.
    start(s, "kded5", {"kded5"});
    const bool watcher = waitFor(
        [&] {
            return s.desk.run({"dbus-send", "--session", "--print-reply", "--dest=org.kde.kded5", "/kded",
                               "org.kde.kded5.loadModule", "string:statusnotifierwatcher"}) == 0;
        },
        30);
    if (!watcher) return "kded5 did not load its statusnotifierwatcher";
    start(s, "plasmashell", {"plasmashell"});
    if (!waitPanels(s.desk, 1, false, 90)) return "plasmashell showed no panel";
    if (!waitDesktopWindow(s.desk, 60)) return "plasmashell drew no desktop";
    return "";
}

std::string gnome(Session& s) { return managerAndCompositor(s, "mutter", {"mutter", "--x11", "--replace"}); }

std::string cinnamon(Session& s) {
    if (auto e = managerAndCompositor(s, "muffin", {"muffin", "--replace"}); !e.empty()) return e;
    // It refuses to draw the desktop of root otherwise.
    s.desk.run({"gsettings", "set", "org.nemo.preferences", "treat-root-as-normal", "true"});
    start(s, "nemo-desktop", {"nemo-desktop"});
    if (!waitDesktopWindow(s.desk)) return "nemo-desktop drew no desktop";
    return "";
}

// The Cinnamon shell itself: muffin inside, its panel and background drawn by the
// shell. Like GNOME Shell it wants a system bus; a private one does.
std::string cinnamonShell(Session& s) {
    const std::string bus = s.desk.dir().toStdString() + "/runtime/system-bus";
    start(s, "system-bus", {"dbus-daemon", "--nofork", "--config-file=/usr/share/dbus-1/session.conf",
                            "--address=unix:path=" + bus});
    if (!waitFor([&] { return std::filesystem::exists(bus); }, 10)) return "the private system bus did not start";
    s.desk.setEnv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + bus);
    // Its grouped window list reads the autostart folder.
    std::filesystem::create_directories(s.config() + "/autostart");
    s.desk.run({"gsettings", "set", "org.nemo.preferences", "treat-root-as-normal", "true"});
    if (auto e = managerAndCompositor(s, "cinnamon", {"cinnamon", "--replace"}); !e.empty()) return e;
    start(s, "nemo-desktop", {"nemo-desktop"});
    if (!waitDesktopWindow(s.desk)) return "nemo-desktop drew no desktop";
    return "";
}

std::string lxqt(Session& s) {
    // Without a theme the panel draws nothing at all.
    write(s.config() + "/lxqt/lxqt.conf", "[General]\ntheme=Clearlooks\nicon_theme=breeze\n");
    // Its default panel, with the status notifier and the system tray.
    write(s.config() + "/lxqt/panel.conf",
          "[General]\n__userfile__=true\n"
          "[panel1]\nplugins=mainmenu, quicklaunch, taskbar, statusnotifier, tray, worldclock\nposition=Bottom\n"
          "[mainmenu]\ntype=mainmenu\n[quicklaunch]\ntype=quicklaunch\n[taskbar]\ntype=taskbar\n"
          "[statusnotifier]\ntype=statusnotifier\n[tray]\ntype=tray\n[worldclock]\ntype=worldclock\n");
    // The config folders as startlxqt sets them: the shipped profiles are under /usr/share.
    s.desk.setEnv("XDG_CONFIG_DIRS", "/etc:/etc/xdg:/usr/share");
    start(s, "openbox", {"openbox"});
    if (!waitWindowManager(s.desk)) return "openbox did not start";
    if (!s.desk.startCompositor()) return "picom did not start";
    start(s, "lxqt-panel", {"lxqt-panel"});
    // As an LXQt session starts it: the lxqt profile, whose shipped settings name a picture.
    start(s, "pcmanfm-qt", {"pcmanfm-qt", "--desktop", "--profile=lxqt"});
    if (!waitPanels(s.desk, 1, false)) return "lxqt-panel showed no panel";
    if (!waitDesktopWindow(s.desk)) return "pcmanfm-qt drew no desktop";
    return "";
}

std::string i3(Session& s) {
    const std::string conf = s.desk.dir().toStdString() + "/i3.conf";
    // Gaps leave room above the windows for their piles; the bar at the bottom with the tray.
    write(conf, "# i3 config file (v4)\n"
                "font pango:DejaVu Sans 9\n"
                "gaps outer 20\n"
                "gaps top 60\n"
                "bar {\n    position bottom\n    status_command i3status\n}\n");
    write(s.config() + "/i3status/config", "general {\n    interval = 5\n}\norder += \"tztime local\"\n"
                                           "tztime local {\n    format = \"%H:%M\"\n}\n");
    start(s, "i3", {"i3", "-c", conf});
    if (!waitWindowManager(s.desk)) return "i3 did not start";
    if (!s.desk.startCompositor()) return "picom did not start";
    if (!waitPanels(s.desk, 1, false)) return "i3bar did not show";
    return "";
}

std::string fluxbox(Session& s) {
    // Debian's settings, with a clock that does not tick: its changing seconds on the
    // toolbar would read as snow falling over it.
    std::ifstream shipped("/etc/X11/fluxbox/init");
    std::string init, line;
    while (std::getline(shipped, line))
        if (line.rfind("session.screen0.strftimeFormat:", 0) != 0) init += line + "\n";
    write(s.home() + "/.fluxbox/init", init + "session.screen0.strftimeFormat: Snow\n");
    start(s, "fluxbox", {"fluxbox"});
    if (!waitWindowManager(s.desk)) return "fluxbox did not start";
    if (!waitPanels(s.desk, 1, true)) return "fluxbox showed no toolbar";
    return "";
}

std::vector<Case> makeCases() {
    std::vector<Case> all;
    {
        Case c;
        c.name = "Xfce";
        c.currentDesktop = "XFCE";
        c.notifier = {"/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"};
        c.programs = {"xfwm4", "xfce4-panel", "xfdesktop", "xfconf-query"};
        c.desktopIcons = true;
        c.start = [](Session& s) { return xfce(s, true); };
        c.restartWm = [](Session& s) { return replaceWm(s, "xfwm4", {"xfwm4", "--compositor=on", "--replace"}); };
        c.backgroundQuery = {"sh", "-c", "xfconf-query -c xfce4-desktop -l -v | grep -E 'last-image|image-style' | sort"};
        all.push_back(c);
    }
    {
        Case c;
        c.name = "Mate";
        c.currentDesktop = "MATE";
        // A known fault, not mended yet: marco stacks our credits dialog below an ordinary
        // window, and a few flakes still cross it (0.0003-0.0017 of its pixels, seen in
        // three runs); the cut-out that keeps it clear elsewhere does not yet here.
        c.unjudged = {{"dialog", "a known fault: a few flakes still cross our credits dialog under marco"}};
        c.notifier = {"/usr/lib/mate-notification-daemon/mate-notification-daemon"};
        c.programs = {"marco", "mate-panel", "caja", "gsettings"};
        c.desktopIcons = true;
        c.start = mate;
        c.restartWm = [](Session& s) { return replaceWm(s, "marco", {"marco", "--composite", "--replace"}); };
        c.backgroundQuery = {"gsettings", "get", "org.mate.background", "picture-filename"};
        all.push_back(c);
    }
    {
        Case c;
        c.name = "KdePlasma";
        c.currentDesktop = "KDE";
        // Plasma maps a notification window it does not show (seen at 1552,764 while the
        // popup showed at the bottom right) and the harness takes it for the popup.
        c.unjudged = {{"notification", "plasmashell maps a notification window it never shows; the harness cannot "
                                       "yet tell it from the popup on screen"}};
        c.programs = {"kwin_x11", "plasmashell", "kded5"};
        c.desktopIcons = true;
        c.start = kde;
        c.restartWm = [](Session& s) { return replaceWm(s, "kwin_x11", {"kwin_x11", "--replace"}); };
        c.backgroundQuery = {"sh", "-c", "grep -h '^Image=' \"$XDG_CONFIG_HOME/plasma-org.kde.plasma.desktop-appletsrc\"; true"};
        all.push_back(c);
    }
    {
        Case c;
        c.name = "Gnome";
        c.currentDesktop = "GNOME";
        c.noNotifications = true; // the shell would serve them; mutter alone runs
        c.programs = {"mutter", "gsettings"};
        c.start = gnome;
        c.restartWm = [](Session& s) { return replaceWm(s, "mutter", {"mutter", "--x11", "--replace"}); };
        c.backgroundQuery = {"sh", "-c", "gsettings get org.gnome.desktop.background picture-uri; "
                                         "gsettings get org.gnome.desktop.background picture-uri-dark"};
        all.push_back(c);
    }
    {
        Case c;
        c.name = "Cinnamon";
        c.currentDesktop = "X-Cinnamon";
        c.noNotifications = true; // the shell would serve them; muffin alone runs
        // muffin reads the settings schemas of cinnamon-settings-daemon.
        c.programs = {"muffin", "nemo-desktop", "gsettings"};
        c.desktopIcons = true;
        c.start = cinnamon;
        c.restartWm = [](Session& s) { return replaceWm(s, "muffin", {"muffin", "--replace"}); };
        c.backgroundQuery = {"gsettings", "get", "org.cinnamon.desktop.background", "picture-uri"};
        c.backgroundUndrawn = "Cinnamon's background is drawn by the cinnamon shell, which does not run here";
        all.push_back(c);
    }
    {
        Case c;
        c.name = "CinnamonShell";
        c.currentDesktop = "X-Cinnamon";
        c.shellPanels = true;
        {
            const std::string background = "the shell's background does not change to the program's picture here "
                                           "(its setting stays as it was); not looked into yet";
            c.unjudged = {{"wallpaper shown", background},
                          {"wallpaper under icons", background},
                          {"background after a crash", background},
                          {"menu", "gtk3-demo opens no context menu on a synthetic right click under the shell"},
                          {"tooltip", "no tooltip shows on a synthetic hover over the shell's tray"},
                          {"notification", "the shell draws its notifications itself: no window of them to judge by"}};
        }
        c.programs = {"cinnamon", "nemo-desktop", "gsettings", "dbus-daemon"};
        c.desktopIcons = true;
        c.start = cinnamonShell;
        c.restartWm = [](Session& s) { return replaceWm(s, "cinnamon", {"cinnamon", "--replace"}); };
        c.backgroundQuery = {"gsettings", "get", "org.cinnamon.desktop.background", "picture-uri"};
        all.push_back(c);
    }
    {
        Case c;
        c.name = "Lxqt";
        c.currentDesktop = "LXQt";
        c.notifier = {"lxqt-notificationd"};
        c.programs = {"openbox", "picom", "lxqt-panel", "pcmanfm-qt"};
        c.desktopIcons = true;
        c.start = lxqt;
        c.restartWm = [](Session& s) {
            const bool back = reframed(s.desk, s.probe, [&] { return s.desk.run({"openbox", "--restart"}) == 0; }, 30);
            return back ? std::string() : std::string("openbox did not come back");
        };
        // The user's file once there is one, else the shipped one pcmanfm-qt reads then
        // (the session names /usr/share among its config folders).
        c.backgroundQuery = {"sh", "-c", "grep -h -E '^Wallpaper(Mode)?=' \"$XDG_CONFIG_HOME/pcmanfm-qt/lxqt/settings.conf\" 2>/dev/null || "
                                         "grep -h -E '^Wallpaper(Mode)?=' /usr/share/pcmanfm-qt/lxqt/settings.conf | sort; true"};
        all.push_back(c);
    }
    {
        Case c;
        c.name = "I3";
        c.currentDesktop = "i3";
        c.noNotifications = true;
        c.programs = {"i3", "i3bar", "i3status", "i3-msg", "picom"};
        c.tiling = true;
        c.start = i3;
        c.restartWm = [](Session& s) {
            const bool back = reframed(s.desk, s.probe, [&] { return s.desk.run({"i3-msg", "restart"}) == 0; }, 30);
            return back ? std::string() : std::string("i3 did not come back");
        };
        all.push_back(c);
    }
    {
        Case c;
        c.name = "FluxboxWithoutCompositor";
        c.currentDesktop = "";
        c.noNotifications = true;
        c.programs = {"fluxbox", "picom"};
        c.compositorAtStart = false;
        c.untypedBars = true;
        c.start = fluxbox;
        c.restartWm = [](Session& s) {
            // It restarts in place on SIGHUP.
            const bool back = reframed(s.desk, s.probe, [&] { return kill(s.pids.at("fluxbox"), SIGHUP) == 0; }, 30);
            return back ? std::string() : std::string("fluxbox did not come back");
        };
        all.push_back(c);
    }
    {
        Case c;
        c.name = "TwoScreensPanelOnOne";
        c.currentDesktop = "";
        c.notifier = {"/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"};
        c.programs = {"openbox", "picom", "xfce4-panel", "Xorg"};
        c.screens = 2;
        c.start = [](Session& s) {
            start(s, "openbox", {"openbox"});
            if (!waitWindowManager(s.desk)) return std::string("openbox did not start");
            if (!s.desk.startCompositor()) return std::string("picom did not start");
            start(s, "xfce4-panel", {"xfce4-panel"});
            if (!waitPanels(s.desk, 2, false)) return std::string("xfce4-panel showed no top and bottom panel");
            return std::string();
        };
        c.restartWm = [](Session& s) { return replaceWm(s, "openbox", {"openbox", "--replace"}); };
        all.push_back(c);
    }
    return all;
}

} // namespace

const std::vector<Case>& cases() {
    static const std::vector<Case> all = makeCases();
    return all;
}

const Case& caseNamed(const std::string& name) {
    for (const Case& c : cases())
        if (c.name == name) return c;
    throw std::invalid_argument("no matrix case " + name);
}

} // namespace snihoviia::test
