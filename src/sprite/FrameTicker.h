#pragma once

#include <QTimer>

#include <functional>

namespace snihoviia {

// Calls a frame function at a target rate from a precise timer, with the monotonic
// time of each frame. Deadlines advance by whole frame periods from the last one, so
// a 16.7 ms period is kept on average although the timer counts whole milliseconds;
// frames missed are dropped, not caught up.
class FrameTicker {
public:
    // `frame(now)` returns whether to go on.
    FrameTicker(std::function<double()> clock, std::function<bool(double now)> frame);

    // From now on at `fps` frames a second; nothing if running at that rate already.
    void run(int fps);
    void stop();
    bool running() const { return timer_.isActive(); }

private:
    void tick();
    void schedule(double now);

    std::function<double()> clock_;
    std::function<bool(double)> frame_;
    QTimer timer_;
    int fps_ = 60;
    double next_ = -1; // monotonic seconds of the next frame's deadline
};

} // namespace snihoviia
