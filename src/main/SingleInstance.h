#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace snihoviia {

// Keeps a second Сніговія off a desktop that already has one, and lets a second start
// reach the first. The claim is per X display, and one claim in two parts: an flock
// on snihoviia-<display>.lock in a folder only this user can enter (PrivateFolder),
// always, and where a session bus answers also the bus name
// ua.snihoviia.Snihoviia.Display_<display>. A copy holding either part keeps every
// other copy off, with or without a bus. The kernel and the bus drop both when the
// process ends, however it ends, so a killed instance blocks no one. Beside the lock
// a socket, snihoviia-<display>.sock, takes a second start's request to open the
// menu; only this user's processes are heard.
class SingleInstance : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ua.snihoviia.Snihoviia")
public:
    ~SingleInstance() override;

    enum class Outcome { Ours, Taken, Failed };
    struct Claim {
        Outcome outcome = Outcome::Failed;
        std::unique_ptr<SingleInstance> instance; // when Ours
        QString why;                              // when Failed
    };
    // Claims the display named `display` (as in $DISPLAY). Needs the application object.
    static Claim claim(const QString& display);

    // Asks the instance that holds the display to open its menu at the pointer; false
    // when none answered within `seconds`.
    static bool askToShowMenu(const QString& display, double seconds = 2);

    // "351" for ":351", "unix:351" and ":351.0"; "localhost_10" for "localhost:10.0".
    static QString displayKey(const QString& display);
    static QString busName(const QString& display);

signals:
    // Another start of ours on this desktop asked for the menu.
    void menuWanted();

public slots:
    // The same request over the session bus.
    Q_SCRIPTABLE void ShowMenu();

private:
    SingleInstance() = default;
    void listen();
    void answer();

    int folderFd_ = -1;
    int lockFd_ = -1;
    int socketFd_ = -1;
    QByteArray socketPath_;
    QSocketNotifier* requests_ = nullptr;
    QString busName_; // registered, when not empty
};

} // namespace snihoviia
