#include "SwayWindowSource.h"

#include <QMetaObject>
#include <QObject>

#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

namespace snihoviia {

SwayWindowSource::SwayWindowSource(QByteArray socketPath, WindowSource* pointer)
    : path_(std::move(socketPath)), pointer_(pointer), context_(std::make_unique<QObject>()) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    interrupt_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    requests_.setInterrupt(interrupt_);
    events_.setInterrupt(interrupt_);
    worker_ = std::thread([this] { run(); });
}

SwayWindowSource::~SwayWindowSource() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    const uint64_t one = 1;
    (void)!::write(interrupt_, &one, sizeof one);
    worker_.join();
    // Word of a change still queued for the main thread goes with its receiver.
    context_.reset();
    ::close(wake_);
    ::close(interrupt_);
}

bool SwayWindowSource::waitForList(double seconds) {
    std::unique_lock lock(mutex_);
    published_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return reads_ > 0 || stop_; });
    return layout_.has_value();
}

bool SwayWindowSource::isConnected() const { return connected_; }

void SwayWindowSource::setScreens(std::vector<ScreenMapping> screens) {
    std::lock_guard lock(mutex_);
    screens_ = std::move(screens);
}

std::optional<IpcVersion> SwayWindowSource::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

std::optional<std::vector<RawWindow>> SwayWindowSource::readWindows() {
    std::optional<SwayLayout> layout;
    {
        std::lock_guard lock(mutex_);
        layout = layout_;
    }
    // A fresh tree for the next read; the thread is woken only when it was not asked yet.
    if (!wanted_.exchange(true)) {
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
    if (!layout) return std::nullopt;
    desktop_ = std::move(layout->desktop);
    return std::move(layout->windows);
}

void SwayWindowSource::setOnChange(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    {
        std::lock_guard lock(mutex_);
        wantEvents_ = static_cast<bool>(onChange_);
    }
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

// ------------------------------------------------------------------ the worker

void SwayWindowSource::notifyChange() {
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            if (onChange_) onChange_();
        },
        Qt::QueuedConnection);
}

void SwayWindowSource::fail() {
    requests_.close();
    connected_ = false;
    {
        std::lock_guard lock(mutex_);
        layout_.reset();
        ++reads_;
    }
    published_.notify_all();
}

bool SwayWindowSource::connectRequests() {
    lastAttempt_ = monotonicNow();
    if (!requests_.open(path_)) {
        fail();
        return false;
    }
    const auto reply = requests_.request(i3ipc::getVersion, {}, replyTimeoutMs);
    if (!reply) {
        fail();
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        version_ = parseIpcVersion(*reply);
    }
    connected_ = true;
    return true;
}

void SwayWindowSource::subscribe() {
    lastSubscribe_ = monotonicNow();
    if (!events_.open(path_)) return;
    const auto reply = events_.request(i3ipc::subscribe, R"(["window","workspace"])", replyTimeoutMs);
    if (!reply || !reply->contains("true")) {
        events_.close();
        return;
    }
    // On its own: sway before 1.8 knows no output event and refuses a list naming it.
    events_.request(i3ipc::subscribe, R"(["output"])", replyTimeoutMs);
}

void SwayWindowSource::readTree() {
    const double start = monotonicNow();
    std::vector<ScreenMapping> screens;
    {
        std::lock_guard lock(mutex_);
        screens = screens_;
    }
    const auto reply = requests_.request(i3ipc::getTree, {}, replyTimeoutMs, maxReplyBytes);
    std::optional<SwayLayout> layout;
    if (reply) layout = parseSwayTree(*reply, screens);
#if defined(__GLIBC__)
    // A large tree's parse leaves many small blocks free in this thread's heap, which
    // glibc would keep resident.
    if (reply && reply->size() > (256 << 10)) malloc_trim(0);
#endif
    if (!layout) {
        fail();
    } else {
        {
            std::lock_guard lock(mutex_);
            layout_ = std::move(layout);
            ++reads_;
        }
        published_.notify_all();
    }
    const double now = monotonicNow();
    nextRead_ = now + std::max(minReadInterval, 2 * (now - start));
}

void SwayWindowSource::waitForWork(double until) {
    pollfd p[3] = {{wake_, POLLIN, 0}, {interrupt_, POLLIN, 0}, {events_.fd(), POLLIN, 0}};
    const int count = events_.isOpen() ? 3 : 2;
    const int ms = std::clamp(static_cast<int>(std::ceil((until - monotonicNow()) * 1000)), 0, 1000);
    if (::poll(p, count, ms) > 0 && (p[0].revents & POLLIN)) {
        uint64_t n = 0;
        (void)!::read(wake_, &n, sizeof n);
    }
}

void SwayWindowSource::run() {
    bool eventsSeen = false;
    while (true) {
        bool wantEvents;
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            wantEvents = wantEvents_;
        }
        const double now = monotonicNow();
        if (!requests_.isOpen() && now - lastAttempt_ >= reconnectInterval) connectRequests();
        if (wantEvents && requests_.isOpen() && !events_.isOpen() && now - lastSubscribe_ >= reconnectInterval) {
            subscribe();
            // What changed while there was no subscription (or came while the second
            // subscription was answered, which skips events) is read once now.
            if (events_.isOpen()) eventsSeen = true;
        }
        if (!wantEvents) events_.close();

        if (events_.isOpen()) {
            const int events = events_.drainEvents(maxReplyBytes);
            // Gone: the next read finds out whether it comes back.
            if (!events_.isOpen()) notifyChange();
            if (events > 0) eventsSeen = true;
        }
        // A tree when the main thread asked for one, or after events: then the
        // main thread is told once it is there.
        const bool due = monotonicNow() >= nextRead_;
        if (requests_.isOpen() && due && (wanted_ || eventsSeen)) {
            wanted_ = false;
            readTree();
            if (eventsSeen) notifyChange();
            eventsSeen = false;
        }
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
        }
        // Until something arrives, or the next retry or read is due.
        double until = monotonicNow() + 1.0;
        if (!requests_.isOpen()) until = std::min(until, lastAttempt_ + reconnectInterval);
        else if (wantEvents && !events_.isOpen()) until = std::min(until, lastSubscribe_ + reconnectInterval);
        if (requests_.isOpen() && (wanted_ || eventsSeen)) until = std::min(until, nextRead_);
        waitForWork(until);
    }
}

} // namespace snihoviia
