#pragma once

#include "gnome/ShellExtensions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace snihoviia {

// Which window list the program reads in a session, and what that list cannot see.
struct SessionFacts {
    bool wayland = false;          // WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland
    QByteArray ipcSocket;          // $SWAYSOCK or $I3SOCK: an i3-IPC compositor
    bool ipcAnswers = false;       // that socket answered get_tree
    bool kwinScript = false;       // KWin took the script that reports its windows
    QString desktop;               // $XDG_CURRENT_DESKTOP
    bool xListPublished = false;   // the X window manager publishes _NET_CLIENT_LIST_STACKING
    bool overlaysPassClicks = true; // false: the compositor gives X windows every click over them
    // Set where XWayland itself keeps the clicks over its windows: its release, as
    // "22.1.9"; empty where it passes them on (or that was not asked).
    QString clickCatchingXwayland;
    bool layerShell = false;       // the snow is drawn in layer-shell surfaces, not XWayland windows
    // GNOME Shell only: how Сніговія's Shell extension is there. While it runs, the list
    // is the shell's and it passes every click through the snow; under Wayland, without
    // it, XWayland's overlays would take every click, so they stay off.
    std::optional<ExtensionState> gnomeExtension;
};

enum class WindowList { x11, ipc, kwin, gnome, none };

// GNOME Shell without the extension running: the overlays stay off (under Wayland the
// shell gives them every click; on X11 the click that focuses or raises a window).
bool gnomeKeepsOverlaysOff(const SessionFacts& facts);

// Whether the overlays may show: where their views let every click pass (layer-shell
// surfaces, GNOME Shell's extension) or the compositor and XWayland pass the clicks
// over X windows. `forced` (SNIHOVIIA_FORCE_OVERLAY=1) shows them also where GNOME
// without the extension would give them the clicks.
bool overlaysAllowed(const SessionFacts& facts, bool forced);

// The environment's part of the facts.
SessionFacts sessionFromEnvironment(const std::function<QByteArray(const char*)>& env);

WindowList chooseWindowList(const SessionFacts& facts);

// An older XWayland gives the compositor no input region for its windows, so a
// compositor that hit-tests by the surface (KWin 5.27 and weston 10 here) sends every click over an X
// window to it, whatever its X input shape. `release` is the X server's release number
// (22.1.9 is 12201009). The release, readable, where it keeps the clicks; else empty.
QString clickCatchingXwayland(uint32_t release);

// Why the snow stays off in this session, in Ukrainian for the user (a sentence or
// two); empty where the overlays may show.
QString barredSentence(const SessionFacts& facts);

// The one line for stderr in a Wayland session: the list in use and its blind spot.
// Outside Wayland, a line only on GNOME without the extension; else empty.
QString sessionLine(const SessionFacts& facts);

} // namespace snihoviia
