#pragma once

class QWindow;

namespace snihoviia {

// Before every mapping of a wallpaper window: kept below other windows, on every
// desktop, out of taskbar and pager. Window managers drop these states when a window is
// withdrawn, so they are set again each time. Does nothing on a platform other than xcb.
void markWallpaperWindow(QWindow* window);

} // namespace snihoviia
