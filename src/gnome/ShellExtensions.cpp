/*
 * Asks GNOME Shell over the session bus for the state of one extension, and asks it to enable that
 * extension. Both requests block the caller until the reply or the time limit.
 */
#include "ShellExtensions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include <QDBusArgument>
#include <QDBusMetaType>

namespace snihoviia {

namespace {

QDBusMessage callExtensions(const char* method) {
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                                    QStringLiteral("org.gnome.Shell.Extensions"), QLatin1String(method));
    m << QString::fromLatin1(shellExtensionUuid);
    // Waits at most 3 seconds; a timeout or an absent shell comes back as an error message, which
    // the callers detect by its type.
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
}

} // namespace

ExtensionState shellExtensionState() {
    const QDBusMessage reply = callExtensions("GetExtensionInfo");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return ExtensionState::noShell;
    const QVariantMap info = qdbus_cast<QVariantMap>(reply.arguments().front());
    if (info.isEmpty()) return ExtensionState::missing;
    // The shell's ExtensionState: 1 enabled, 2 disabled, 6 initialized (found, never
    // enabled), 99 uninstalled; the rest are failures.
    switch (info.value(QStringLiteral("state")).toInt()) {
    case 1: return ExtensionState::on;
    case 2:
    case 6: return ExtensionState::off;
    case 99: return ExtensionState::missing;
    // A reply without `state` lands here too, as toInt() of an absent value is 0.
    default: return ExtensionState::broken;
    }
}

bool enableShellExtension() {
    const QDBusMessage reply = callExtensions("EnableExtension");
    // With no arguments value(0) is an invalid QVariant, whose toBool() is false.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

} // namespace snihoviia
