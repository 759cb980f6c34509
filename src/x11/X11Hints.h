#pragma once

#include <initializer_list>

class QWindow;
struct xcb_connection_t;

namespace snihoviia {

// X11 details of our windows that Qt's flags do not cover. All do nothing on a
// platform other than xcb.

// Qt's own connection to the X server, or null.
xcb_connection_t* qtConnection();

// Before mapping: `_NET_WM_STATE` set to `states` (atom names) and the window put
// on every desktop, for window managers that manage it.
void setStatesOnAllDesktops(QWindow* window, std::initializer_list<const char*> states);

// A wallpaper's states, before each mapping: below other windows, on every desktop,
// out of taskbar and pager.
void keepBelowOnAllDesktops(QWindow* window);

// After mapping: an empty input region once more. A window manager that frames the
// window copies the client's input region to the frame only when it changes after
// the window was managed; the one Qt set before mapping would be missed, and the
// frame would catch the clicks meant for what is below.
void clearInputRegion(QWindow* window);

} // namespace snihoviia
