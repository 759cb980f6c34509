#pragma once

#include <functional>

class QWindow;

namespace snihoviia {

// What a wallpaper window asks of the window system beyond Qt's flags. The platform
// fills it in; left empty, the window has only what Qt's flags give it.
struct WindowStates {
    // Before each mapping (window managers drop such states when a window is
    // withdrawn): below the applications, on every desktop, out of taskbar and pager.
    std::function<void(QWindow*)> keepBelow = [](QWindow*) {};
    // Once mapped, and so managed: no input region, so clicks reach the desktop below.
    std::function<void(QWindow*)> passClicks = [](QWindow*) {};
};

} // namespace snihoviia
