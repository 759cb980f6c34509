#pragma once

#include <QString>
#include <QStringList>

namespace snihoviia {

// The settings file pcmanfm-qt reads for `profile`: the profile's folder under the
// user's config folder when that folder exists (its settings.conf, present or not),
// else the first of the config folders (XDG_CONFIG_DIRS; an LXQt session adds
// /usr/share, where the shipped profiles are) that holds the profile's folder; empty
// when none does and pcmanfm-qt runs on its built-in defaults.
QString pcmanfmSettingsFile(const QString& profile, const QString& userConfig,
                            const QStringList& configDirs);

// The mode as pcmanfm-qt's setWallpaper takes it, for a WallpaperMode of its settings
// file: the file's "none" is "color" there, the other names are the same. Empty (keep
// the mode it has) for a name it does not know.
QString pcmanfmCallMode(const QString& fileMode);

} // namespace snihoviia
