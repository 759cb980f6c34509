/*
 * Finds a private folder by trying up to three places in turn, and hands back the first that
 * passes, open and with its path. open picks the candidates and gathers a reason for each refusal;
 * check tests a single one. The tests look at the opened descriptor and not at the name, so they
 * describe the very folder the caller receives, even if the name is given to another one
 * meanwhile.
 */
#include "PrivateFolder.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace snihoviia {

namespace {

QString says(const QByteArray& path, const char* what) {
    return QString::fromLocal8Bit(path) + QStringLiteral(": ") + QString::fromUtf8(what);
}

} // namespace

std::optional<PrivateFolder> PrivateFolder::check(const QByteArray& path, bool make, QString* why) {
    // A relative path would depend on the working directory.
    if (path.isEmpty() || !path.startsWith('/')) {
        *why = says(path, "not an absolute path");
        return std::nullopt;
    }
    // A folder that exists already is no error here; it goes through the same tests as a new one.
    if (make && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *why = says(path, std::strerror(errno));
        return std::nullopt;
    }
    // O_NOFOLLOW: a link planted at the folder's name is refused, not entered.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *why = says(path, errno == ELOOP || errno == ENOTDIR ? "not a folder (a link?)" : std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    const char* wrong = nullptr;
    // The order matters: the mode is changed only once the owner is known to be us. A folder of
    // mode 0755 has 0755 & 077 = 055, so with make it is tightened to 0700 and taken, and without
    // make it is refused.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
        wrong = "not a folder";
    else if (st.st_uid != ::geteuid())
        wrong = "belongs to another user";
    else if ((st.st_mode & 077) != 0 && (!make || ::fchmod(fd, 0700) != 0))
        wrong = "open to other users";
    if (wrong) {
        ::close(fd);
        *why = says(path, wrong);
        return std::nullopt;
    }
    // From here the descriptor belongs to the caller; the refusals above have closed it.
    return PrivateFolder{fd, path};
}

std::optional<PrivateFolder> PrivateFolder::open(QString* why) {
    QStringList reasons;
    QString reason;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        // Passed with make false: the runtime folder is neither created nor has its mode changed,
        // only accepted or refused.
        if (auto f = check(runtime, false, &reason)) return f;
        reasons << reason;
    }
    // The user id in the name keeps users who share one temporary folder apart.
    const QByteArray temporary = QFile::encodeName(QDir::tempPath()) + "/snihoviia-" + QByteArray::number(::geteuid());
    if (auto f = check(temporary, true, &reason)) return f;
    reasons << reason;
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is treated as if it were unset.
    if (cache.isEmpty() || !cache.startsWith('/')) cache = QFile::encodeName(QDir::homePath()) + "/.cache";
    ::mkdir(cache.constData(), 0700); // the parent of ours; an error shows below
    if (auto f = check(cache + "/snihoviia", true, &reason)) return f;
    reasons << reason;
    *why = reasons.join(QStringLiteral("; "));
    return std::nullopt;
}

} // namespace snihoviia
