#pragma once
// The desktops of the matrix: how each one starts here, restarts its window manager
// and keeps the user's background.

#include "harness/Desktop.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace snihoviia::test {

// One running desktop of a case: its X desktop and the programs started on it.
struct Session {
    Desktop& desk;
    std::map<std::string, pid_t> pids;
    xcb_window_t probe = XCB_NONE; // a client whose frame tells that the manager is back
    std::string home() const { return desk.dir().toStdString() + "/home"; }
    std::string config() const { return desk.dir().toStdString() + "/config"; }
};

struct Case {
    std::string name;
    std::string currentDesktop; // XDG_CURRENT_DESKTOP
    std::vector<std::string> programs; // that must be installed
    int screens = 1;
    bool compositorAtStart = true; // false: the program starts without one, picom joins later
    bool untypedBars = false;      // its panel sets no window type (fluxbox's toolbar)
    bool desktopIcons = false;     // a desktop window draws icons at the top left
    bool tiling = false;           // i3: layouts, and an empty workspace for the wallpaper
    bool shellPanels = false;      // its panels are drawn by the compositor: known by the work area
    // Starts the window manager, compositor, panels and desktop; what did not come up, or "".
    std::function<std::string(Session&)> start;
    // Restarts or replaces the window manager; what went wrong, or "".
    std::function<std::string(Session&)> restartWm;
    // Prints where the desktop keeps the user's background (empty: nowhere but the screen).
    std::vector<std::string> backgroundQuery;
    // Why nothing here draws the picture the background setting names (empty: it is drawn).
    std::string backgroundUndrawn;
    // The desktop's notification service, started before a notification is sent (several
    // installed desktops claim the bus name; the bus would start any one of them). Empty:
    // the shell or panel already serves it, or `noNotifications` says none runs here.
    std::vector<std::string> notifier;
    // Checks this desktop cannot be judged by here, with the reason (what was seen).
    std::map<std::string, std::string> unjudged;
    bool noNotifications = false;
};

const std::vector<Case>& cases();
const Case& caseNamed(const std::string& name);

// Waits until a window manager announces itself / a compositor holds _NET_WM_CM_S0 /
// `count` panels are mapped / a desktop window is mapped.
bool waitWindowManager(Desktop& desk, double seconds = 30);
bool waitCompositor(Desktop& desk, double seconds = 30);
bool waitPanels(Desktop& desk, size_t count, bool untypedBars, double seconds = 60);
bool waitDesktopWindow(Desktop& desk, double seconds = 60);
// The window's ancestor just below the root (the manager's frame), or none.
xcb_window_t topLevelOf(Desktop& desk, xcb_window_t w);

} // namespace snihoviia::test
