#pragma once

#include <QRectF>

#include <cstdint>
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

// One entry as a window source reports it. Values the source could not learn stay
// empty; the tracker skips entries without a number, owner, layer or bounds.
struct RawWindow {
    std::optional<uint32_t> number;
    std::optional<int32_t> ownerPid;
    std::optional<int> layer; // 0 = the normal layer
    std::optional<QRectF> bounds;
    std::optional<double> alpha; // none = opaque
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
};

// Seconds of CLOCK_MONOTONIC, the clock of every "now" in the program.
double monotonicNow();

} // namespace snihoviia
