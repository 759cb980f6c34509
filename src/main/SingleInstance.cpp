#include "SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace snihoviia {

namespace {

// A session bus is there when its address is given or the user's bus socket exists.
// Without either, asking Qt for the bus would start one of its own (dbus-launch) that
// outlives us; the lock does the job then.
bool sessionBusExpected() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

enum class Claim { Ours, Taken, NoBus };

Claim claimBusName(const QString& name) {
    if (!sessionBusExpected()) return Claim::NoBus;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return Claim::NoBus;
    const auto reply = bus.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) return Claim::NoBus;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::Ours : Claim::Taken;
}

} // namespace

SingleInstance::~SingleInstance() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::displayKey(const QString& display) {
    // host:number[.screen]; the screen does not make another desktop.
    static const QRegularExpression form(QStringLiteral("^(.*):(\\d+)(\\.\\d+)?$"));
    const auto m = form.match(display);
    QString key = m.hasMatch() ? (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1) + u'_' + m.captured(2))
                               : display;
    // Bus name elements and file names: letters, digits and underscores only.
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_]"));
    key.replace(other, QStringLiteral("_"));
    return key.isEmpty() ? QStringLiteral("none") : key;
}

QString SingleInstance::busName(const QString& display) {
    return QStringLiteral("ua.snihoviia.Snihoviia.Display_") + displayKey(display);
}

QString SingleInstance::lockPath(const QString& display) {
    const QString file = displayKey(display) + QStringLiteral(".lock");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("snihoviia-") + file);
    // Without the user's runtime folder: the shared temporary folder, the user's id in
    // the name (opened without following links, see claim()).
    return QDir(QDir::tempPath()).filePath(QStringLiteral("snihoviia-%1-").arg(::getuid()) + file);
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& display) {
    std::unique_ptr<SingleInstance> self(new SingleInstance);
    switch (claimBusName(busName(display))) {
    case Claim::Ours: return self;
    case Claim::Taken: return nullptr;
    case Claim::NoBus: break;
    }
    // Close-on-exec, so that a program we open (a text viewer) does not keep the lock.
    const QByteArray path = QFile::encodeName(lockPath(display));
    self->lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a lock file at all there is nothing to go by; run rather than refuse.
    if (self->lockFd_ < 0) return self;
    if (::flock(self->lockFd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return nullptr;
    return self;
}

} // namespace snihoviia
