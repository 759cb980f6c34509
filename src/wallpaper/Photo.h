#pragma once

#include <QString>
#include <QUrl>

namespace snihoviia {

// One offered wallpaper photo with its credits, as the manifest lists it.
struct Photo {
    QString id; // "photo:" + the file name; the value the wallpaper setting stores
    QString title;
    QString author;
    QString license;
    QString source; // carried along, never shown
    QUrl url;       // the image file, a local file URL

    bool operator==(const Photo&) const = default;
};

} // namespace snihoviia
