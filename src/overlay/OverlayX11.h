#pragma once

class QWindow;

namespace snihoviia {

// X11 details of an overlay window that Qt's flags do not cover. Both do nothing
// on a platform other than xcb.

// Before mapping: out of taskbar and pager, on every desktop, for window managers
// that manage the window after all.
void markOverlayWindow(QWindow* window);

// After mapping: an empty input region once more, for window managers that do not
// copy the one Qt sets to the frame they add.
void clearInputRegion(QWindow* window);

} // namespace snihoviia
