/*
 * Sends notices over D-Bus and routes the service's signals back to their callbacks. The id in the
 * reply to Notify ties the two together: it is the key under which a notice's callback is kept,
 * from that reply until the service signals that the notice closed.
 */
#include "Notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace snihoviia {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

Notifier::Notifier(QDBusConnection bus) : bus_(std::move(bus)) {
    // Matched on any sender: a service name here would make Qt look up its owner first.
    bus_.connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(QString(), path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

Notifier::~Notifier() {
    bus_.disconnect(QString(), path, interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
    bus_.disconnect(QString(), path, interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
}

void Notifier::notify(const Notice& notice, std::function<void(bool, uint32_t)> shown) {
    QStringList actions;
    // The protocol takes one flat list, key and label in turn: ("default", "Open") and ("stop",
    // "Stop") become four strings.
    for (const auto& [key, label] : notice.actions) actions << key << label;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("ua.snihoviia.Snihoviia"));
    if (notice.resident) hints.insert(QStringLiteral("resident"), true);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // D-Bus matches argument types strictly, so the second argument has to be unsigned; 0 there
    // means a new notice, not a replacement for an earlier one.
    call << QStringLiteral("Сніговія") << 0u << QStringLiteral("ua.snihoviia.Snihoviia") << notice.summary
         << notice.body << actions << hints << notice.timeoutMs;
    // Without a bus, `shown` runs right here, before notify() returns.
    if (!bus_.isConnected()) {
        if (shown) shown(false, 0);
        return;
    }
    // As a child of the notifier, the watcher dies with it, so a late reply cannot reach a
    // destroyed object.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onAction = notice.onAction, shown = std::move(shown)](QDBusPendingCallWatcher* w) {
                // Deleted later because the watcher is still emitting its signal here.
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    if (shown) shown(false, 0);
                    return;
                }
                const uint32_t id = reply.value();
                // Only a notice with a callback is recorded, and before `shown` runs, so open()
                // already counts it there.
                if (onAction) open_[id] = onAction;
                if (shown) shown(true, id);
            });
}

void Notifier::close(uint32_t id) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    call << id;
    // Nobody waits for the answer; the service's NotificationClosed ends our record.
    if (bus_.isConnected()) bus_.asyncCall(call, callTimeoutMs);
}

void Notifier::actionInvoked(uint id, const QString& key) {
    const auto it = open_.find(id);
    // The signal may concern another program's notice or one without a callback; such ids are
    // ignored.
    if (it == open_.end()) return;
    // A copy: the callback may close the notice or drop the notifier.
    const auto onAction = it->second;
    onAction(key);
}

// Erasing an id that was never recorded does nothing.
void Notifier::notificationClosed(uint id, uint) { open_.erase(id); }

} // namespace snihoviia
