#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace snihoviia {

// A window that draws the desktop (_NET_WM_WINDOW_TYPE_DESKTOP) and the program behind it.
struct DesktopWindow {
    std::uint32_t pid = 0; // _NET_WM_PID; 0 when not given
    QString process;       // the process's name, from /proc
    QStringList arguments; // its command line, from /proc
    QString wmClass;       // WM_CLASS: instance and class, joined by a full stop
};

// The managed windows of type desktop, bottom first, with their programs. Empty without
// a window manager that lists its windows (_NET_CLIENT_LIST).
std::vector<DesktopWindow> desktopWindows(xcb_connection_t* c);

// Which desktop draws the desktop through `w` ("xfce", "mate", "cinnamon", "gnome",
// "lxqt", "plasma"): the process's name, else its window class, else the session's
// XDG_CURRENT_DESKTOP as a hint. Empty for a desktop we cannot set the background of.
QString desktopKind(const DesktopWindow& w, const QString& xdgCurrentDesktop);

// The first desktop window some desktop's kind is known for, with that kind.
struct DrawnDesktop {
    QString kind;
    DesktopWindow window;
};
std::optional<DrawnDesktop> drawnDesktop(xcb_connection_t* c, const QString& xdgCurrentDesktop);

} // namespace snihoviia
