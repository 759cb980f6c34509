#include "SingleInstance.h"

#include "PrivateFolder.h"
#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace snihoviia {

namespace {

const QString objectPath = QStringLiteral("/ua/snihoviia/Snihoviia");
const QString interfaceName = QStringLiteral("ua.snihoviia.Snihoviia");

QByteArray fileName(const QString& display, const char* suffix) {
    return QFile::encodeName(QStringLiteral("snihoviia-") + SingleInstance::displayKey(display)) + suffix;
}

std::optional<sockaddr_un> socketAddress(const QByteArray& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof a.sun_path)) return std::nullopt;
    std::memcpy(a.sun_path, path.constData(), std::size_t(path.size()));
    return a;
}

enum class BusClaim { Ours, Taken, NoBus };

BusClaim claimBusName(const QString& name) {
    if (!sessionBusPresent()) return BusClaim::NoBus;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return BusClaim::NoBus;
    const auto reply = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) return BusClaim::NoBus;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? BusClaim::Ours : BusClaim::Taken;
}

} // namespace

SingleInstance::~SingleInstance() {
    if (!busName_.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath);
        bus.unregisterService(busName_);
    }
    delete requests_;
    // The socket's name goes while the lock is still held: no later instance's is removed.
    if (socketFd_ >= 0) {
        ::unlink(socketPath_.constData());
        ::close(socketFd_);
    }
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::displayKey(const QString& display) {
    // [host]:number[.screen]. No host and "unix" both mean the local socket; the screen
    // does not make another desktop.
    static const QRegularExpression form(QStringLiteral("^(.*):(\\d+)(\\.\\d+)?$"));
    const auto m = form.match(display);
    QString key = display;
    if (m.hasMatch()) {
        const QString host = m.captured(1);
        const QString number = QString::number(m.captured(2).toULongLong());
        key = host.isEmpty() || host == QLatin1String("unix") ? number : host + u'_' + number;
    }
    // Bus name elements and file names: letters, digits and underscores only.
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_]"));
    key.replace(other, QStringLiteral("_"));
    return key.isEmpty() ? QStringLiteral("none") : key;
}

QString SingleInstance::busName(const QString& display) {
    return QStringLiteral("ua.snihoviia.Snihoviia.Display_") + displayKey(display);
}

SingleInstance::Claim SingleInstance::claim(const QString& display) {
    Claim c;
    QString why;
    const auto folder = PrivateFolder::open(&why);
    if (!folder) {
        c.why = QStringLiteral("no folder only this user can enter for the lock (%1)").arg(why);
        return c;
    }
    std::unique_ptr<SingleInstance> self(new SingleInstance);
    const QByteArray lock = fileName(display, ".lock");
    // Close-on-exec, so that a program we open (a text viewer) does not keep the lock.
    self->lockFd_ = ::openat(folder->fd, lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int error = errno;
    ::close(folder->fd);
    const QString lockPath = QString::fromLocal8Bit(folder->path + '/' + lock);
    if (self->lockFd_ < 0) {
        c.why = lockPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
        return c;
    }
    struct stat st {};
    if (::fstat(self->lockFd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        c.why = lockPath + QStringLiteral(": not a file of this user's");
        return c;
    }
    if (::flock(self->lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            c.outcome = Outcome::Taken;
        } else {
            c.why = lockPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        }
        return c;
    }
    // The lock is ours; a copy that keeps its lock elsewhere (another runtime folder) but
    // shares the bus still holds the name.
    const QString name = busName(display);
    switch (claimBusName(name)) {
    case BusClaim::Taken: c.outcome = Outcome::Taken; return c;
    case BusClaim::Ours:
        self->busName_ = name;
        QDBusConnection::sessionBus().registerObject(objectPath, interfaceName, self.get(),
                                                     QDBusConnection::ExportScriptableSlots);
        break;
    case BusClaim::NoBus: break;
    }
    self->socketPath_ = folder->path + '/' + fileName(display, ".sock");
    self->listen();
    c.outcome = Outcome::Ours;
    c.instance = std::move(self);
    return c;
}

void SingleInstance::listen() {
    const auto address = socketAddress(socketPath_);
    if (!address) return; // a folder path too long for a socket: no second-start requests
    // We hold the lock: a socket of that name is a killed instance's.
    ::unlink(socketPath_.constData());
    socketFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socketFd_ < 0) return;
    if (::bind(socketFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(socketFd_, 8) != 0) {
        ::close(socketFd_);
        socketFd_ = -1;
        return;
    }
    requests_ = new QSocketNotifier(socketFd_, QSocketNotifier::Read);
    connect(requests_, &QSocketNotifier::activated, this, &SingleInstance::answer);
}

void SingleInstance::answer() {
    for (;;) {
        const int fd = ::accept4(socketFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        // The folder is closed to others already; the peer's own word settles it.
        ucred peer{};
        socklen_t size = sizeof peer;
        const bool ours = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
        if (ours) (void)!::write(fd, "ok\n", 3);
        ::close(fd);
        if (ours) emit menuWanted();
    }
}

void SingleInstance::ShowMenu() {
    // The session bus is the user's own; its word on the caller is checked all the same.
    if (calledFromDBus()) {
        const auto uid = connection().interface()->serviceUid(message().service());
        if (!uid.isValid() || uid.value() != ::geteuid()) return;
    }
    emit menuWanted();
}

bool SingleInstance::askToShowMenu(const QString& display, double seconds) {
    QString why;
    if (const auto folder = PrivateFolder::open(&why)) {
        ::close(folder->fd);
        const auto address = socketAddress(folder->path + '/' + fileName(display, ".sock"));
        const int fd = address ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
        if (fd >= 0) {
            char reply[4] = {};
            pollfd p{fd, POLLIN, 0};
            const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
                            ::poll(&p, 1, int(seconds * 1000)) == 1 && ::read(fd, reply, 3) == 3;
            ::close(fd);
            if (ok && std::strcmp(reply, "ok\n") == 0) return true;
        }
    }
    // An instance that keeps its lock elsewhere but shares this bus.
    if (!sessionBusPresent()) return false;
    QDBusMessage m = QDBusMessage::createMethodCall(busName(display), objectPath, interfaceName,
                                                    QStringLiteral("ShowMenu"));
    return QDBusConnection::sessionBus().call(m, QDBus::Block, int(seconds * 1000)).type() ==
           QDBusMessage::ReplyMessage;
}

} // namespace snihoviia
