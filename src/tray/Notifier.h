#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QDBusPendingCallWatcher;

namespace snihoviia {

// One desktop notification: a summary line, a body (the service may show simple
// markup) and, optionally, buttons.
struct Notice {
    QString summary;
    QString body;
    // (key, label) pairs, shown as buttons where the service has them; the key
    // "default" is a click on the notice itself.
    std::vector<std::pair<QString, QString>> actions;
    // Called with the key of each action the user chooses, while the notice is open.
    std::function<void(const QString& key)> onAction;
    int timeoutMs = -1; // -1: as long as the service keeps notices; 0: until closed
    bool resident = false; // stays after an action, for services that honour it
};

// Desktop notifications through org.freedesktop.Notifications on a D-Bus connection.
// Every call is asynchronous: a missing or stuck service never holds up the caller,
// it only means the notice is not shown (`shown` learns of it). Main thread only.
class Notifier : public QObject {
    Q_OBJECT
public:
    explicit Notifier(QDBusConnection bus = QDBusConnection::sessionBus());
    ~Notifier() override;

    // Sends the notice; returns at once. `shown` is called later with whether the
    // service took it (with its id there), unless the notifier is gone by then.
    void notify(const Notice& notice, std::function<void(bool shown, uint32_t id)> shown = {});
    // Takes a notice sent earlier off the screen.
    void close(uint32_t id);

    // Notices the service took and has not reported closed; their actions still call back.
    std::size_t open() const { return open_.size(); }

    // How long a call may stay unanswered before it counts as failed.
    static constexpr int callTimeoutMs = 10000;

private slots:
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    std::map<uint32_t, std::function<void(const QString&)>> open_;
};

} // namespace snihoviia
