/*
 * Runs the frame function from a one-shot timer, started again only after a frame returns true, so
 * a slow frame cannot pile up ticks behind it.
 */
#include "FrameTicker.h"

#include <algorithm>
#include <cmath>

namespace snihoviia {

FrameTicker::FrameTicker(std::function<double()> clock, std::function<bool(double now)> frame)
    : clock_(std::move(clock)), frame_(std::move(frame)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void FrameTicker::run(int fps) {
    fps = std::clamp(fps, 1, 240);
    if (timer_.isActive() && fps == fps_) return;
    fps_ = fps;
    next_ = -1;
    schedule(clock_());
}

void FrameTicker::stop() {
    timer_.stop();
    next_ = -1;
}

void FrameTicker::schedule(double now) {
    const double period = 1.0 / fps_;
    if (next_ < 0) next_ = now;
    next_ += period;
    // After a stall the deadline would lie in the past; it is set one period from now, which drops
    // the missed frames.
    if (next_ < now) next_ = now + period;
    const int ms = std::max(0, static_cast<int>(std::lround((next_ - now) * 1000)));
    timer_.start(ms);
}

void FrameTicker::tick() {
    const double now = clock_();
    if (frame_(now)) schedule(now);
    else next_ = -1;
}

} // namespace snihoviia
