#include "SessionBus.h"

#include <QByteArray>
#include <QDBusConnection>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace snihoviia {

bool sessionBusPresent() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    // libdbus's own test for the user's bus: a socket of ours at $XDG_RUNTIME_DIR/bus.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return false;
    struct stat st {};
    const QByteArray bus = runtime + "/bus";
    return ::stat(bus.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

void startNoSessionBus() {
    if (sessionBusPresent()) return;
    // A name in a folder that does not exist: the connection fails at once.
    const QByteArray nowhere = "unix:path=/nonexistent/snihoviia-has-no-session-bus";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.constData(), 1);
    const QString name = QStringLiteral("snihoviia-no-session-bus");
    QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    QDBusConnection::disconnectFromBus(name);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace snihoviia
