#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace snihoviia {

// Display sleep and session switches, from logind on the system bus (PrepareForSleep;
// the session's Active property) and from the screen saver's ActiveChanged on the
// session bus. Each source holds its own reason; wentToSleep() comes when the first
// reason appears and wokeUp() when the last one goes. A bus that is not there is
// skipped without a word.
class SessionWatcher : public QObject {
    Q_OBJECT
public:
    SessionWatcher(QDBusConnection system, QDBusConnection session);

    static QDBusConnection systemBus();
    static QDBusConnection sessionBus();

    bool asleep() const { return reasons_ != 0; }
    // The logind session object watched for Active; empty until logind has answered,
    // and when there is none.
    const QString& sessionPath() const { return sessionPath_; }

signals:
    void wentToSleep();
    void wokeUp();

private slots:
    void prepareForSleep(bool sleeping);
    void screenSaverActive(bool active);
    void sessionProperties(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    enum Reason : unsigned { systemSleep = 1, sessionInactive = 2, screenSaver = 4 };
    void set(Reason reason, bool on);
    void watchSession(QDBusConnection& system);
    void follow(QDBusConnection system, const QString& path);

    QString sessionPath_;
    unsigned reasons_ = 0;
};

} // namespace snihoviia
