#include "SessionBus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <memory>
#include <pwd.h>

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

namespace {

QByteArray machineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray id = f.readLine().trimmed();
            if (!id.isEmpty()) return id;
        }
    }
    return {};
}

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The address of a bus dbus-launch has already started for this display and user: its
// window owns _DBUS_SESSION_BUS_SELECTION_<user>_<machine id> and names the address.
QByteArray autolaunchedAddress() {
    const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    const passwd* pw = ::getpwuid(::getuid());
    const QByteArray id = machineId();
    if (!x11 || !pw || id.isEmpty()) return {};
    xcb_connection_t* c = x11->connection();
    auto atom = [c](const QByteArray& name) -> xcb_atom_t {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr),
            &std::free);
        return r ? r->atom : XCB_NONE;
    };
    const xcb_atom_t selection = atom("_DBUS_SESSION_BUS_SELECTION_" + QByteArray(pw->pw_name) + '_' + id);
    const xcb_atom_t address = atom("_DBUS_SESSION_BUS_ADDRESS");
    if (selection == XCB_NONE || address == XCB_NONE) return {}; // never made: no such bus
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
    if (!owner || owner->owner == XCB_NONE) return {};
    Reply<xcb_get_property_reply_t> value(
        xcb_get_property_reply(c, xcb_get_property(c, 0, owner->owner, address, XCB_ATOM_STRING, 0, 1024), nullptr),
        &std::free);
    if (!value || value->format != 8) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(value.get())),
                      xcb_get_property_value_length(value.get()));
}

} // namespace

void startNoSessionBus() {
    if (sessionBusPresent()) return;
    // One that another program had started for this display is the session's: join it,
    // as dbus-launch would, and so do the programs started from here.
    if (const QByteArray address = autolaunchedAddress(); !address.isEmpty()) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
        return;
    }
    // A name in a folder that does not exist: the connection fails at once.
    const QByteArray nowhere = "unix:path=/nonexistent/snihoviia-has-no-session-bus";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.constData(), 1);
    const QString name = QStringLiteral("snihoviia-no-session-bus");
    QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    QDBusConnection::disconnectFromBus(name);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace snihoviia
