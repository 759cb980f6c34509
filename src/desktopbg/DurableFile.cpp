/*
 * Replaces a small file so that its name leads to either the old bytes or the new ones, and reads
 * such a file whole. writeDurably() works on a second file named with .new and touches the real
 * one only by the rename; readWhole() then serves as its check. A step that fails ends the write
 * with a text from failed() or one of its own.
 */
#include "DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace snihoviia {

namespace {

QString failed(const char* what, const QString& path, int error) {
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error)));
}

// The new name is an entry of the folder and not part of the file, so it needs a sync of its own
// to outlast a power cut.
bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

QByteArray readWhole(const QString& path, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist is no error, only empty; other failures are told.
        if (errno != ENOENT && error) *error = failed("cannot read", path, errno);
        return {};
    }
    QByteArray out;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = failed("cannot read", path, errno);
            // Bytes already read are dropped, so that part of a file is never taken for the whole.
            out.clear();
            break;
        }
        if (n == 0) break;
        out.append(buf, n);
    }
    ::close(fd);
    return out;
}

QString writeDurably(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (bytes.isEmpty()) {
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            return failed("cannot remove", path, errno);
        syncFolder(folder);
        return {};
    }
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot create the folder %1").arg(folder);
    const QString fresh = path + QStringLiteral(".new");
    const QByteArray freshName = QFile::encodeName(fresh);
    // Leftovers of an interrupted write are cut to nothing, a symbolic link under this name is
    // refused, and only the owner may read the file.
    const int fd = ::open(freshName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return failed("cannot create", fresh, errno);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    int error = 0;
    while (left > 0 && !error) {
        // One call may take only a part: 3000 of 5000 bytes taken leaves 2000 for the next round.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        else {
            p += n;
            left -= n;
        }
    }
    // This has to come before the rename, or the name could reach the disk ahead of the bytes.
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (error) {
        ::unlink(freshName.constData());
        return failed("cannot write", fresh, error);
    }
    if (::rename(freshName.constData(), QFile::encodeName(path).constData()) != 0) {
        error = errno;
        ::unlink(freshName.constData());
        return failed("cannot rename over", path, error);
    }
    if (!syncFolder(folder)) return failed("cannot sync the folder", folder, errno);
    QString readError;
    const QByteArray back = readWhole(path, &readError);
    if (!readError.isEmpty()) return readError;
    if (back != bytes) return QStringLiteral("%1 does not hold what was written to it").arg(path);
    return {};
}

} // namespace snihoviia
