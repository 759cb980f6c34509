#include "StatusItem.h"

#include "StatusIcon.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

namespace snihoviia {

namespace {

// Qt uses the StatusNotifierItem protocol when, at its first tray icon, a watcher
// on the session bus has a host registered; the same question asked just before.
bool statusNotifierHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.interface()->isServiceRegistered(watcher)) return false;
    QDBusInterface w(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    return w.isValid() && w.property("IsStatusNotifierHostRegistered").toBool();
}

} // namespace

StatusItem::StatusItem() : overDBus_(statusNotifierHost()) {
    tray_.setToolTip(QStringLiteral("Сніговія"));
    connect(&tray_, &QSystemTrayIcon::activated, this, &StatusItem::activated);
}

StatusItem::~StatusItem() { tray_.hide(); }

void StatusItem::setOn(bool on) {
    if (drawn_ && on == on_) return;
    on_ = on;
    drawn_ = true;
    const QIcon icon = statusIcon(on);
    tray_.setIcon(icon);
    updateToolTip();
}

void StatusItem::setNote(const QString& note) {
    if (note == note_) return;
    note_ = note;
    updateToolTip();
}

void StatusItem::updateToolTip() {
    QString tip = tray_.icon().isNull() ? QString::fromUtf16(statusTitle) + QStringLiteral(" Сніговія")
                                        : QStringLiteral("Сніговія");
    if (!note_.isEmpty()) tip += QLatin1Char('\n') + note_;
    tray_.setToolTip(tip);
}

void StatusItem::setHostMenu(QMenu* menu) {
    // An XEmbed tray leaves every click to us, so all of them open our own menu.
    if (overDBus_) tray_.setContextMenu(menu);
}

void StatusItem::activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::MiddleClick:
        emit clicked(menuPosition());
        break;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

// Below the icon when Qt knows where it is (above it near the bottom of the screen,
// which QMenu sorts out itself); at the pointer otherwise.
QPoint StatusItem::menuPosition() const {
    const QRect icon = tray_.geometry();
    if (icon.isValid() && icon.contains(QCursor::pos())) return icon.bottomLeft() + QPoint(0, 1);
    return QCursor::pos();
}

} // namespace snihoviia
