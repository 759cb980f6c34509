#include "WindowTracker.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace snihoviia {

double monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

WindowTracker& WindowTracker::shared() {
    static WindowTracker tracker(nullptr, static_cast<int32_t>(getpid()));
    return tracker;
}

WindowTracker::WindowTracker(WindowSource* source, int32_t myPid)
    : source_(source), myPid_(myPid) {}

std::vector<WinInfo> WindowTracker::accept(const std::vector<RawWindow>& raw, int32_t myPid) {
    std::vector<WinInfo> out;
    out.reserve(raw.size());
    for (const RawWindow& w : raw) {
        if (!w.layer || *w.layer != layer::normal) continue;
        if (!w.ownerPid) continue;
        if (!w.number) continue;
        if (!w.bounds) continue;
        if (w.alpha && *w.alpha < minAlpha) continue;
        const QRectF f = *w.bounds;
        // A non-finite rectangle is no place for snow, and NaN never compares equal:
        // such a list would count as changed on every read and keep the tracker hot.
        if (!std::isfinite(f.x()) || !std::isfinite(f.y()) || !std::isfinite(f.width()) ||
            !std::isfinite(f.height()))
            continue;
        if (f.width() < minSide || f.height() < minSide) continue;
        // Our own dialogs and panels hide what is behind them but carry no snow.
        const bool own = *w.ownerPid == myPid;
        out.push_back({*w.number, f, !own && f.width() >= 160 && f.height() >= 80});
    }
    return out;
}

void WindowTracker::poll(double now) {
    if (source_ && source_->leftButtonDown()) hotUntil_ = std::max(hotUntil_, now + mouseHotTime);
    const double interval = hotUntil_ > now ? fastInterval : slowInterval;
    if (!told_ && now - lastPoll_ < interval) return;
    told_ = false;
    lastPoll_ = now;
    ++reads_;
    if (!source_) return;
    const auto raw = source_->readWindows();
    if (!raw) return;
    auto list = accept(*raw, myPid_);
    DesktopState desk = source_->desktop();
    if (list == windows_ && desk == desktop_) return;
    windows_ = std::move(list);
    desktop_ = std::move(desk);
    ++generation_;
    hotUntil_ = std::max(hotUntil_, now + changeHotTime);
}

void WindowTracker::wake() {
    hotUntil_ = (source_ ? source_->uptime() : monotonicNow()) + wakeHotTime;
    told_ = true;
}

} // namespace snihoviia
