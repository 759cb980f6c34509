#pragma once

#include "windows/ScreenMapping.h"
#include "windows/WinInfo.h"

#include <memory>
#include <vector>

namespace snihoviia {

// The edges one window reserves, in root pixels, from its _NET_WM_STRUT_PARTIAL (12
// values) or _NET_WM_STRUT (4: each strut then spans its whole edge) and the root's
// size: left, right, top and bottom strips, those of zero depth left out.
std::vector<QRect> strutRects(const std::vector<uint32_t>& strut, QSize root);

class X11ChangeWatcher;

// The window list of an EWMH window manager, read over a connection of its own:
// client windows front-most first with their frames grown to the manager's
// decorations and shrunk by invisible client-side shadows. Minimised windows,
// windows of other desktops and unmapped ones are left out; docks, desktops,
// menus, tooltips, notifications and windows kept above or below get a layer
// other than 0. Main thread only.
class X11WindowSource : public WindowSource {
public:
    // `display` as for XOpenDisplay; nullptr means $DISPLAY.
    explicit X11WindowSource(const char* display = nullptr);
    ~X11WindowSource() override;
    X11WindowSource(const X11WindowSource&) = delete;
    X11WindowSource& operator=(const X11WindowSource&) = delete;

    bool isConnected() const;
    void setScreens(std::vector<ScreenMapping> screens) { screens_ = std::move(screens); }

    std::optional<std::vector<RawWindow>> readWindows() override;
    bool leftButtonDown() override;
    double uptime() override { return monotonicNow(); }
    // Docks and panels, their struts and the full-screen windows nothing fronts.
    DesktopState desktop() const override;

    // Windows of ours that lie one step above the topmost ordinary window (the
    // overlays), below panels, menus, tooltips, notifications, windows kept above and
    // the dialogs of process `ownerPid` (ours): each read stacks them there again
    // when the stacking changed.
    void setSnowWindows(std::vector<uint32_t> windows, int32_t ownerPid);
    // Listens for the window manager's and the clients' changes from now on (needs
    // the Qt event loop); an empty function stops listening.
    void setOnChange(std::function<void()> onChange) override;

    // Whether a compositing manager owns this screen's _NET_WM_CM_S<n> selection.
    bool compositorRunning();

    struct Impl;

private:
    // After a round trip: events read in with the replies.
    void readQueuedEvents();

    std::unique_ptr<Impl> d_;
    std::vector<ScreenMapping> screens_;
    std::unique_ptr<X11ChangeWatcher> watcher_;
};

} // namespace snihoviia
