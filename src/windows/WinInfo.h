#pragma once

#include <QRectF>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace snihoviia {

// One tracked window. `frame` is in desktop points, top-left origin, y downwards.
struct WinInfo {
    uint32_t id = 0;
    QRectF frame;
    bool isSurface = false; // large enough to carry a ledge (at least 160 × 80)

    // Exact comparison: any change of a frame value is a change of the list.
    friend bool operator==(const WinInfo& a, const WinInfo& b) {
        return a.id == b.id && a.frame.x() == b.frame.x() && a.frame.y() == b.frame.y() &&
               a.frame.width() == b.frame.width() && a.frame.height() == b.frame.height() &&
               a.isSurface == b.isSurface;
    }
};

// The layers a window source sorts windows into, bottom to top, as window managers
// stack them: kept below the others and the desktop window under everything, normal
// windows, splash screens, windows kept above, then docks, notifications, menus and
// tooltips. Only the normal layer gets snow.
namespace layer {
inline constexpr int desktop = -2;
inline constexpr int below = -1;
inline constexpr int normal = 0;
inline constexpr int splash = 2;
inline constexpr int above = 3;
inline constexpr int dock = 20;
inline constexpr int notification = 23;
inline constexpr int menu = 24;
inline constexpr int tooltip = 25;
} // namespace layer

// One entry as a window source reports it. Values the source could not learn stay
// empty; the tracker skips entries without a number, owner, layer or bounds.
struct RawWindow {
    std::optional<uint32_t> number;
    std::optional<int32_t> ownerPid;
    std::optional<int> layer; // one of layer::
    std::optional<QRectF> bounds;
    std::optional<double> alpha; // none = opaque
};

// What a source learns of the desktop beyond the windows, in desktop points, as of its
// last read. A source that cannot tell leaves it empty.
struct DesktopState {
    // Docks and panels: the snow passes behind them.
    std::vector<QRectF> panels;
    // Space that panels keep free along screen edges (their struts), one rectangle each.
    std::vector<QRectF> reserved;
    // Full-screen windows with no other window in front of them.
    std::vector<QRectF> fullScreen;
    // Other windows that belong above the snow (notifications, windows kept above, our
    // own dialogs), wherever the manager stacked them: cut out of it too, as a
    // compositor may draw the snow's window over them all the same (KWin draws windows
    // that bypass it above every managed one).
    std::vector<QRectF> aboveSnow;

    friend bool operator==(const DesktopState&, const DesktopState&) = default;
};

// Where the tracker learns about the desktop: the X11 source in the program, a
// scripted one in tests.
class WindowSource {
public:
    virtual ~WindowSource() = default;
    // On-screen windows, front-most first; nothing when the list cannot be read.
    virtual std::optional<std::vector<RawWindow>> readWindows() = 0;
    virtual bool leftButtonDown() = 0;
    // Seconds on the monotonic clock the frame times use.
    virtual double uptime() = 0;
    // Panels, reserved edges and full-screen windows as of the last successful read.
    virtual DesktopState desktop() const { return {}; }
    // Called, on the main thread, when the source learns by itself that something
    // changed (an event, a message); sources that cannot tell never call it.
    virtual void setOnChange(std::function<void()> onChange) { (void)onChange; }
};

// Seconds of CLOCK_MONOTONIC, the clock of every "now" in the program.
double monotonicNow();

} // namespace snihoviia
