#pragma once

#include "Photo.h"

#include <QIODevice>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace snihoviia {

// The shipped photo collection and the stored wallpaper choice. Plain functions over
// read-only data; nothing here touches windows.
namespace WallpaperStore {

// The photos of the collection in manifest order, read once on first use (from any
// thread) and never again. Empty when the manifest cannot be read.
const std::vector<Photo>& photos();

// Builds the photo list from a resource folder, as photos() does once: an empty list
// for no folder, a missing or malformed manifest, or an entry lacking a text member;
// entries whose image file is missing are left out.
std::vector<Photo> loadPhotos(const std::optional<QString>& resourceFolder);

// The file the stored choice shows: "custom" gives the custom path while a file is
// there; otherwise the photo whose id equals the choice or, failing that, the first one
// equal to it once both lose their last extension. Nothing for no match.
std::optional<QUrl> url(const QString& choice, const QString& custom);
std::optional<QUrl> url(const QString& choice, const QString& custom,
                        const std::vector<Photo>& photos);

// The choice without its last extension: the text from the last full stop of its last
// path component on is dropped ("photo:a.b.jpg" gives "photo:a.b").
QString withoutExtension(const QString& choice);

// The photo at `at` decoded at about the target size, turned upright, scaled to cover
// the whole target keeping its proportions, centred and cropped equally on opposite
// sides. The result has exactly the target size in pixels (both rounded), Format_RGB32
// (bytes B, G, R, ignored) with rows aligned to 64 bytes. Nothing when the target is
// empty or not finite, or the file cannot be read, is incomplete or is too large to
// decode within the image reader's allocation limit.
std::optional<QImage> surface(const QUrl& at, QSizeF filling);

// The image on `device` decoded with its longer side at about what a cover of `target`
// needs (never above the stored size) and turned upright; nothing if it cannot be read.
std::optional<QImage> decodeUpright(QIODevice* device, QSize target);

// The row size of a surface `width` pixels wide: 4 bytes a pixel, rounded up to 64.
qsizetype surfaceBytesPerRow(int width);

// The longer side, in pixels, at which a pw × ph image (upright) is decoded to cover a
// W × H target: the covering scale, never above 1, times the longer stored side, rounded up.
int decodeSide(double W, double H, double pw, double ph);

} // namespace WallpaperStore

} // namespace snihoviia
