#pragma once

#include "WinInfo.h"

#include <cstdint>
#include <vector>

namespace snihoviia {

// The one place that learns where the other applications' windows are. Reads its
// source at most every 0.4 s, or every 0.05 s while hot (just after a change, while
// the left button is held, or after wake()), and at the first poll after wake()
// whenever the last read was, so that a window raised by a click covers the snow
// behind it in the next frame; publishes the list with a change counter. Main
// thread only.
class WindowTracker {
public:
    // The program's tracker; reads nothing until it is given a source.
    static WindowTracker& shared();

    WindowTracker(WindowSource* source, int32_t myPid);

    void setSource(WindowSource* source) { source_ = source; }
    WindowSource* source() const { return source_; }

    void poll(double now);
    // Something changed: the next poll reads, then the fast rate for 0.8 s.
    void wake();

    const std::vector<WinInfo>& windows() const { return windows_; }
    // Panels, reserved edges and full-screen windows; a change counts in generation().
    const DesktopState& desktop() const { return desktop_; }
    int64_t generation() const { return generation_; }
    int64_t reads() const { return reads_; }
    double lastPoll() const { return lastPoll_; }
    double hotUntil() const { return hotUntil_; }
    int32_t myPid() const { return myPid_; }

    static constexpr double slowInterval = 0.4;
    static constexpr double fastInterval = 0.05;
    static constexpr double mouseHotTime = 0.5;
    static constexpr double changeHotTime = 0.6;
    static constexpr double wakeHotTime = 0.8;
    static constexpr double minAlpha = 0.1;
    static constexpr double minSide = 20;

    // The filtering rules applied to one read, front-most first. Windows of this
    // process (our dialogs) are listed as covering windows, never as surfaces.
    static std::vector<WinInfo> accept(const std::vector<RawWindow>& raw, int32_t myPid);

private:
    WindowSource* source_;
    std::vector<WinInfo> windows_;
    DesktopState desktop_;
    int64_t generation_ = 0;
    int64_t reads_ = 0;
    double lastPoll_ = 0;
    double hotUntil_ = 0;
    bool told_ = false; // woken since the last read
    int32_t myPid_;
};

} // namespace snihoviia
