#include "WallpaperStore.h"

#include "DecodeWarnings.h"
#include "StreamCheck.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace snihoviia::WallpaperStore {

namespace {

// Screens are far smaller; anything larger is not a screen size.
constexpr double maxTargetSide = 16384;
// Photos are a few tens of megabytes; a file beyond this is not read into memory.
constexpr qint64 maxFileBytes = qint64(512) << 20;

// Reads what is at the path now, which need not be what the menu looked at: a file can
// be swapped for a FIFO or a device in between. Opened without blocking (a FIFO would
// wait for a writer for ever), only a regular file is read, and no more of it than its
// size said at opening: /dev/zero or a file that grows cannot fill the memory.
std::optional<QByteArray> readFile(const QUrl& at) {
    if (!at.isLocalFile()) return std::nullopt;
    const QByteArray path = QFile::encodeName(at.toLocalFile());
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (st.st_size <= 0 || st.st_size > maxFileBytes) return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // shrunk meanwhile: what is there is judged as it is
        got += n;
    }
    if (got == 0) return std::nullopt;
    bytes.truncate(got);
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
    QImage img;
    {
        // A JPEG cut off inside its scan data decodes with grey rows where data is
        // missing, even when an end marker follows the cut; the decoder says so.
        TruncationWatch watch;
        img = reader.read();
        if (watch.sawTruncation()) return std::nullopt;
    }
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
