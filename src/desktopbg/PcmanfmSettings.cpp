/*
 * Finds a profile's settings file by testing for folders, and translates the file's mode names
 * into those of the D-Bus call.
 */
#include "PcmanfmSettings.h"

#include <QDir>

namespace snihoviia {

QString pcmanfmSettingsFile(const QString& profile, const QString& userConfig,
                            const QStringList& configDirs) {
    const QString rel = QStringLiteral("/pcmanfm-qt/") + profile;
    if (QDir(userConfig + rel).exists()) return userConfig + rel + QStringLiteral("/settings.conf");
    // Order matters: the first folder found ends the search, even if it holds no settings.conf.
    for (const QString& dir : configDirs)
        if (!dir.isEmpty() && QDir(dir + rel).exists())
            return dir + rel + QStringLiteral("/settings.conf");
    return {};
}

QString pcmanfmCallMode(const QString& fileMode) {
    if (fileMode == u"none") return QStringLiteral("color");
    for (const char* known : {"stretch", "fit", "center", "tile", "zoom"})
        if (fileMode == QLatin1String(known)) return fileMode;
    // Also reached when no mode is written.
    return {};
}

} // namespace snihoviia
