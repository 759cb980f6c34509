#include "SwayWindowSource.h"

#include "SwayTree.h"

#include <QSocketNotifier>

namespace snihoviia {

SwayWindowSource::SwayWindowSource(QByteArray socketPath, WindowSource* pointer)
    : path_(std::move(socketPath)), pointer_(pointer) {
    connect();
}

SwayWindowSource::~SwayWindowSource() { notifier_.reset(); }

bool SwayWindowSource::connect() {
    lastAttempt_ = monotonicNow();
    if (!requests_.isOpen() && !requests_.open(path_)) return false;
    if (onChange_ && !events_.isOpen()) subscribe();
    return true;
}

void SwayWindowSource::setOnChange(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    notifier_.reset();
    events_.close();
    if (onChange_) subscribe();
}

void SwayWindowSource::subscribe() {
    notifier_.reset();
    if (!events_.open(path_)) return;
    const auto reply = events_.request(i3ipc::subscribe, R"(["window","workspace","output"])", replyTimeoutMs);
    if (!reply || !reply->contains("true")) {
        events_.close();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(events_.fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { eventsArrived(); });
}

void SwayWindowSource::eventsArrived() {
    const int events = events_.drainEvents();
    if (!events_.isOpen()) {
        // Gone: the next read finds out whether it comes back. Deleted later, as this
        // runs inside the notifier's own signal; its socket is closed already.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
        if (onChange_) onChange_();
        return;
    }
    if (events > 0 && onChange_) onChange_();
}

std::optional<IpcVersion> SwayWindowSource::version() {
    if (!requests_.isOpen() && !connect()) return std::nullopt;
    const auto reply = requests_.request(i3ipc::getVersion, {}, replyTimeoutMs);
    if (!reply) return std::nullopt;
    return parseIpcVersion(*reply);
}

std::optional<std::vector<RawWindow>> SwayWindowSource::readWindows() {
    const double now = monotonicNow();
    const bool retry = now - lastAttempt_ >= reconnectInterval;
    if (!requests_.isOpen()) {
        if (!retry || !connect()) return std::nullopt;
    } else if (onChange_ && !events_.isOpen() && retry) {
        lastAttempt_ = now;
        subscribe();
    }
    const auto reply = requests_.request(i3ipc::getTree, {}, replyTimeoutMs);
    if (!reply) return std::nullopt;
    auto layout = parseSwayTree(*reply, screens_);
    if (!layout) return std::nullopt;
    desktop_ = std::move(layout->desktop);
    return std::move(layout->windows);
}

} // namespace snihoviia
