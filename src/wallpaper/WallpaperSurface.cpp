#include "WallpaperStore.h"

#include "StreamCheck.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace snihoviia::WallpaperStore {

namespace {

// Screens are far smaller; anything larger is not a screen size.
constexpr double maxTargetSide = 16384;
// Photos are a few tens of megabytes; a file beyond this is not read into memory.
constexpr qint64 maxFileBytes = qint64(512) << 20;

std::optional<QByteArray> readFile(const QUrl& at) {
    if (!at.isLocalFile()) return std::nullopt;
    QFile f(at.toLocalFile());
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxFileBytes) return std::nullopt;
    QByteArray bytes = f.readAll();
    if (bytes.isEmpty()) return std::nullopt;
    return bytes;
}

// The stored size scaled so that its longer side is `side`.
QSize thumbnailSize(QSize stored, int side) {
    const double w = stored.width(), h = stored.height();
    if (w >= h) return {side, std::max(1, static_cast<int>(std::lround(h * side / w)))};
    return {std::max(1, static_cast<int>(std::lround(w * side / h))), side};
}

} // namespace

// Decodes straight at the reduced size (the JPEG decoder scales its DCT), turned upright.
// The reader's size, and so the scaled size, is the stored one, before orientation; the
// covering scale is worked out on the upright size, or a portrait photo taken with the
// camera turned would be decoded too small and enlarged again.
std::optional<QImage> decodeUpright(QIODevice* device, QSize target) {
    QImageReader reader(device);
    reader.setAutoTransform(true);
    reader.setQuality(100); // accurate DCT and smooth scaling inside the reader
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0) return std::nullopt;
    QSize upright = stored;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) upright.transpose();
    const int side = decodeSide(target.width(), target.height(), upright.width(), upright.height());
    const QSize thumb = thumbnailSize(stored, side);
    if (thumb != stored) reader.setScaledSize(thumb);
    QImage img = reader.read();
    if (img.isNull()) return std::nullopt;
    const QColorSpace cs = img.colorSpace();
    if (cs.isValid() && cs != QColorSpace(QColorSpace::SRgb))
        img.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return img;
}

namespace {

// An opaque W × H buffer over rows aligned to 64 bytes, freed with its last copy.
std::optional<QImage> makeSurface(int W, int H) {
    const qsizetype bpr = surfaceBytesPerRow(W);
    void* mem = std::aligned_alloc(64, static_cast<size_t>(bpr) * static_cast<size_t>(H));
    if (!mem) return std::nullopt;
    QImage out(
        static_cast<uchar*>(mem), W, H, bpr, QImage::Format_RGB32, [](void* p) { std::free(p); },
        mem);
    if (out.isNull()) {
        std::free(mem);
        return std::nullopt;
    }
    return out;
}

// Aspect fill: scaled to cover the whole buffer, centred, overflow cut equally.
bool fill(QImage& out, const QImage& img) {
    const double W = out.width(), H = out.height();
    const double iw = img.width(), ih = img.height();
    const double k = std::max(W / iw, H / ih);
    const QRectF target((W - iw * k) / 2, (H - ih * k) / 2, iw * k, ih * k);
    QPainter p(&out);
    if (!p.isActive()) return false;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (img.hasAlphaChannel()) p.fillRect(out.rect(), Qt::black);
    p.drawImage(target, img);
    return true;
}

} // namespace

qsizetype surfaceBytesPerRow(int width) {
    return (qsizetype(width) * 4 + 63) / 64 * 64;
}

int decodeSide(double W, double H, double pw, double ph) {
    const double s = std::max(W / pw, H / ph);
    return static_cast<int>(std::ceil(std::min(s, 1.0) * std::max(pw, ph)));
}

std::optional<QImage> surface(const QUrl& at, QSizeF filling) {
    const double w = filling.width(), h = filling.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return std::nullopt;
    const int W = static_cast<int>(std::lround(w)), H = static_cast<int>(std::lround(h));
    if (W < 1 || H < 1 || W > maxTargetSide || H > maxTargetSide) return std::nullopt;

    auto bytes = readFile(at);
    if (!bytes || !streamComplete(*bytes)) return std::nullopt;
    QBuffer device(&*bytes);
    if (!device.open(QIODevice::ReadOnly)) return std::nullopt;
    auto img = decodeUpright(&device, QSize(W, H));
    if (!img) return std::nullopt;

    auto out = makeSurface(W, H);
    if (!out || !fill(*out, *img)) return std::nullopt;
    return out;
}

} // namespace snihoviia::WallpaperStore
