#pragma once

class QWindow;

namespace snihoviia {

// Before every mapping of a wallpaper window: kept below other windows, on every
// desktop, out of taskbar and pager. Window managers drop these states when a window is
// withdrawn, so they are set again each time. Does nothing on a platform other than xcb.
void markWallpaperWindow(QWindow* window);

// Once the window is on screen: its empty input region set again. A window manager that
// frames the window copies the client's input region to the frame only when it changes
// after the window was managed; the one Qt set before mapping would be missed, and the
// frame would catch the clicks meant for the desktop.
void passClicksThrough(QWindow* window);

} // namespace snihoviia
