/*
 * Turns a menu item or a picked file into stored settings, and supplies the text and file location
 * that the credits dialog shows and opens.
 */
#include "WallpaperChoice.h"

#include "ResourceFolder.h"

#include "settings/Settings.h"

#include <QDir>

namespace snihoviia {

bool pickWallpaper(Settings& settings, const QVariant& represented) {
    // Only a variant holding exactly a QString passes; a number is turned down too, although
    // toString() could convert it.
    if (represented.typeId() != QMetaType::QString) return false;
    settings.setWallpaper(represented.toString());
    return true;
}

void storeOwnPhoto(Settings& settings, const QString& path) {
    settings.setCustomWallpaper(path);
    settings.setWallpaper(QStringLiteral("custom"));
}

QString creditsText(const std::vector<Photo>& photos) {
    QStringList lines;
    for (const Photo& p : photos)
        lines << p.title + QStringLiteral(": ") + p.author + QStringLiteral(", ") + p.license;
    return lines.join(u'\n');
}

std::optional<QUrl> creditsLocation() {
    const auto folder = resourceFolder();
    if (!folder) return std::nullopt;
    return QUrl::fromLocalFile(QDir(*folder).filePath(QStringLiteral("Wallpapers/CREDITS.txt")));
}

} // namespace snihoviia
