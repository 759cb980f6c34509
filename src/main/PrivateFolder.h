#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace snihoviia {

// A folder only this user can enter, opened without following a link at any step we
// make: the user's runtime folder ($XDG_RUNTIME_DIR) where it is ours and closed to
// others, else snihoviia-<uid> in the temporary folder ($TMPDIR or /tmp), else $XDG_CACHE_HOME/snihoviia (~/.cache), each
// made mode 700 where missing and taken only when it is a real folder of ours with no
// access for others. Another user can create the second one first; then the third serves.
struct PrivateFolder {
    int fd = -1;     // open on the folder (close-on-exec); the caller closes it
    QByteArray path; // for names that need one (a socket's address)

    // None, with the reason in `why`, when no such folder can be had.
    static std::optional<PrivateFolder> open(QString* why);
    // The same test on one path, making the folder if `make` and it is missing.
    static std::optional<PrivateFolder> check(const QByteArray& path, bool make, QString* why);
};

} // namespace snihoviia
