/*
 * Gathers three reasons to rest (system sleep, a login session that is not active, a running
 * screen saver) into one state and signals when that state as a whole changes. The constructor
 * subscribes to logind on the system bus and to the screen savers on the session bus. Which login
 * session is ours is asked without blocking, and follow subscribes to it once a reply names its
 * path. The slots then pass what they hear to set, which keeps the reasons as bits.
 */
#include "SessionWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusObjectPath>

#include <unistd.h>

namespace snihoviia {

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");

// Screen savers announce themselves under different names; any of them may run.
struct ScreenSaverName {
    const char* interface;
    const char* path;
};
constexpr ScreenSaverName screenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver"},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver"},
};

} // namespace

QDBusConnection SessionWatcher::systemBus() { return QDBusConnection::systemBus(); }
QDBusConnection SessionWatcher::sessionBus() { return QDBusConnection::sessionBus(); }

SessionWatcher::SessionWatcher(QDBusConnection system, QDBusConnection session) {
    // A bus that is not connected is passed over, and the reasons it would report then stay unset.
    if (system.isConnected()) {
        system.connect(login1, managerPath, managerInterface, QStringLiteral("PrepareForSleep"),
                       this, SLOT(prepareForSleep(bool)));
        watchSession(system);
    }
    if (session.isConnected()) {
        // Any sender: the screen saver may start after us.
        for (const ScreenSaverName& s : screenSavers)
            session.connect(QString(), QString::fromLatin1(s.path),
                            QString::fromLatin1(s.interface), QStringLiteral("ActiveChanged"),
                            this, SLOT(screenSaverActive(bool)));
    }
}

// Our session: the one logind files this process under, or else the one the
// environment names. Its Active property turns false when the user switches away.
// Asked without waiting, so a slow or absent logind holds nothing up.
void SessionWatcher::watchSession(QDBusConnection& system) {
    // Sends one question to logind and follows the session named in the reply. An error, no answer
    // within 5 s or an empty path runs next instead, which is how one lookup falls back to
    // another. The connection is captured by value because the reply comes after watchSession has
    // returned.
    auto ask = [this, system](const QString& method, const QVariant& arg, auto next) {
        QDBusMessage m = QDBusMessage::createMethodCall(login1, managerPath, managerInterface, method);
        m << arg;
        auto* pending = new QDBusPendingCallWatcher(system.asyncCall(m, 5000), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this, system, next](QDBusPendingCallWatcher* call) mutable {
                    // Deleted later and not at once, since this runs inside the watcher's own
                    // signal.
                    call->deleteLater();
                    const QDBusPendingReply<QDBusObjectPath> r = *call;
                    if (r.isValid() && !r.value().path().isEmpty()) follow(system, r.value().path());
                    else next();
                });
    };
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    // The cast to uint matters: D-Bus matches argument types exactly, and this method takes an
    // unsigned 32-bit number. It fails for a process that belongs to no session, and then
    // XDG_SESSION_ID is tried. If that is empty or unknown too, no session is followed.
    ask(QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(getpid())), [ask, id] {
        if (!id.isEmpty()) ask(QStringLiteral("GetSession"), id, [] {});
    });
}

// Only changes are subscribed to and the present value is not asked for, so until the first change
// arrives the session counts as active.
void SessionWatcher::follow(QDBusConnection system, const QString& path) {
    sessionPath_ = path;
    system.connect(login1, sessionPath_, properties, QStringLiteral("PropertiesChanged"), this,
                   SLOT(sessionProperties(QString, QVariantMap, QStringList)));
}

// logind sends true just before the system sleeps and false after it has woken.
void SessionWatcher::prepareForSleep(bool sleeping) { set(systemSleep, sleeping); }

// The screen savers share a single bit, so the latest announcement counts, whichever of them made
// it.
void SessionWatcher::screenSaverActive(bool active) { set(screenSaver, active); }

void SessionWatcher::sessionProperties(const QString& interface, const QVariantMap& changed,
                                       const QStringList&) {
    // The same signal reports changes for every interface of the object, so the others are dropped
    // here.
    if (interface != sessionInterface) return;
    const auto it = changed.find(QStringLiteral("Active"));
    // A change that does not mention Active leaves the reason as it was.
    if (it != changed.end()) set(sessionInactive, !it->toBool());
}

// Compares asleep() before and after the change and emits only if it differs. A reason given twice
// leaves the bits as they were, so a saver that announces itself under two names causes one signal
// and not two.
void SessionWatcher::set(Reason reason, bool on) {
    const bool was = asleep();
    // Each Reason must be a bit of its own, or clearing one would clear another with it.
    reasons_ = on ? (reasons_ | reason) : (reasons_ & ~unsigned(reason));
    if (asleep() == was) return;
    if (asleep()) emit wentToSleep();
    else emit wokeUp();
}

} // namespace snihoviia
