#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSystemTrayIcon>

class QMenu;

namespace snihoviia {

// The icon in the tray: tooltip "Сніговія", the crystal, dimmed and struck through
// while snow is off. A click asks for our own menu (which can hold slider rows);
// where the host is a StatusNotifier one that shows the exported menu by itself, it
// gets the plain menu given to setHostMenu(). With no tray at all the program goes
// on; Qt shows the icon once an XEmbed tray appears.
class StatusItem : public QObject {
    Q_OBJECT
public:
    StatusItem();
    ~StatusItem() override;

    void setOn(bool on);
    bool isOn() const { return on_; }
    void setHostMenu(QMenu* menu);
    // Lines the tooltip shows under the name (what keeps the snow away); empty for none.
    void setNote(const QString& note);
    void show() { tray_.show(); }

    QSystemTrayIcon& tray() { return tray_; }
    // Whether Qt talks to the tray over D-Bus (StatusNotifierItem) rather than XEmbed;
    // decided once, when the first icon is made, as Qt decides it.
    bool overDBus() const { return overDBus_; }

signals:
    // Our own menu is wanted at `where` (global coordinates).
    void clicked(QPoint where);

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    QPoint menuPosition() const;

    bool overDBus_;
    QSystemTrayIcon tray_;
    void updateToolTip();

    bool on_ = true;
    QString note_;
    bool drawn_ = false;
};

} // namespace snihoviia
