#include "PreparationQueue.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <malloc.h>

#include <memory>
#include <mutex>

namespace snihoviia {

namespace {

void releaseFreeMemory() {
#if defined(__GLIBC__)
    // glibc keeps freed blocks of a thread's heap for reuse, and after a few large
    // frees it stops mapping large blocks separately; a photo decoded now and then
    // would otherwise stay in the resident size for good.
    malloc_trim(0);
#endif
}

} // namespace

PreparationQueue& PreparationQueue::shared() {
    static PreparationQueue queue;
    return queue;
}

void PreparationQueue::submit(const void* screen, const void* owner, Job job, Done done) {
    Screen& s = screens_[screen];
    Request request{owner, std::move(job), std::move(done)};
    if (s.running) {
        s.waiting = std::move(request);
        return;
    }
    start(screen, std::move(request));
}

void PreparationQueue::drop(const void* owner) {
    for (auto& [screen, s] : screens_)
        if (s.waiting && s.waiting->owner == owner) s.waiting.reset();
}

void PreparationQueue::start(const void* screen, Request request) {
    screens_[screen].running = true;
    ++running_;
    // The buffer crosses to the main thread under a lock of our own, not only inside
    // Qt's event queue, so that the hand-off is plain to race checkers too.
    struct Mailbox {
        std::mutex m;
        std::optional<QImage> result;
    };
    auto box = std::make_shared<Mailbox>();
    QThreadPool::globalInstance()->start(
        [this, screen, box, job = std::move(request.job), done = std::move(request.done)]() mutable {
            auto result = job();
            job = nullptr; // its copies of the inputs go here, on the pool
            {
                std::lock_guard lock(box->m);
                box->result = std::move(result);
            }
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) return;
            QMetaObject::invokeMethod(
                app,
                [this, screen, box, done = std::move(done)]() mutable {
                    std::optional<QImage> r;
                    {
                        std::lock_guard lock(box->m);
                        r = std::move(box->result);
                    }
                    finished(screen, std::move(done), std::move(r));
                },
                Qt::QueuedConnection);
        });
}

void PreparationQueue::finished(const void* screen, Done done, std::optional<QImage> result) {
    --running_;
    Screen& s = screens_[screen];
    s.running = false;
    if (s.waiting) {
        Request next = std::move(*s.waiting);
        s.waiting.reset();
        start(screen, std::move(next));
    } else {
        screens_.erase(screen);
    }
    if (done) done(std::move(result));
    // The decodes' memory was freed on the pool's threads, the pictures replaced here.
    if (running_ == 0) releaseFreeMemory();
}

} // namespace snihoviia
