#pragma once

#include <QImage>

#include <functional>
#include <map>
#include <optional>

namespace snihoviia {

// Wallpaper preparations on the shared thread pool, at most one running per screen. A
// request made while its screen's job runs waits, and a newer one for that screen takes
// its place before it decodes. Screen changes rebuild every wallpaper window, so a burst
// of them would otherwise run one full decode of a large photo per change at once, each
// costing seconds of a core and its size in memory, of which only the last is shown.
// Main thread only; the jobs run on the pool and touch nothing here.
class PreparationQueue {
  public:
    using Job = std::function<std::optional<QImage>()>;        // runs on a pool thread
    using Done = std::function<void(std::optional<QImage>)>;   // on the main thread

    static PreparationQueue& shared();

    // `job` for the screen `screen` (any key that names one screen), on behalf of
    // `owner`; `done` gets its result. A waiting request of the screen is dropped.
    void submit(const void* screen, const void* owner, Job job, Done done);
    // Drops the waiting request of `owner`, if any; its running job's result is still
    // handed to its `done`, which must tell whether it is still wanted.
    void drop(const void* owner);

    // Jobs on the pool now, over all screens.
    int running() const { return running_; }

  private:
    struct Request {
        const void* owner;
        Job job;
        Done done;
    };
    struct Screen {
        bool running = false;
        std::optional<Request> waiting;
    };
    void start(const void* screen, Request request);
    void finished(const void* screen, Done done, std::optional<QImage> result);

    std::map<const void*, Screen> screens_;
    int running_ = 0;
};

} // namespace snihoviia
