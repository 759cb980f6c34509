#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace snihoviia {

// Delayed tasks on the main thread. Tests put a manual clock in its place.
class Timers {
  public:
    using Id = std::uint64_t;
    virtual ~Timers() = default;
    // Runs `task` once, `seconds` from now. Tasks still pending die with the Timers.
    virtual Id after(double seconds, std::function<void()> task) = 0;
    // Drops a pending task; an id that has run or is unknown is ignored.
    virtual void cancel(Id id) = 0;
};

// Single-shot precise Qt timers in the calling thread's event loop.
std::shared_ptr<Timers> makeQtTimers();

} // namespace snihoviia
