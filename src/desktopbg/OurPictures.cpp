/*
 * Tells our pictures from the user's by folder and file name alone; the file is not opened and
 * need not exist.
 */
#include "OurPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace snihoviia {

QString ourPictureFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/snihoviia/desktop-background");
}

bool isOurPicture(const QString& pathOrUrl) {
    QString path = pathOrUrl;
    if (pathOrUrl.startsWith(u"file:")) {
        const QUrl url(pathOrUrl);
        if (!url.isLocalFile()) return false;
        path = url.toLocalFile();
    }
    if (!QDir::isAbsolutePath(path)) return false;
    // cleanPath() resolves ".." and doubled slashes in the text without following symlinks, so two
    // spellings of our folder compare equal.
    const QFileInfo f(QDir::cleanPath(path));
    return f.fileName().startsWith(u"background-") && f.fileName().endsWith(u".png") &&
           f.absolutePath() == QDir::cleanPath(ourPictureFolder());
}

} // namespace snihoviia
