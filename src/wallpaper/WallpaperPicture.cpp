#include "WallpaperPicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace snihoviia {

namespace {

// Far beyond any screen; keeps the rounding below in range.
constexpr double maxSide = 1 << 20;

// `img` over `target`: a plain blit when the sizes agree, as they do for a buffer made
// for this screen; scaled to cover and centred while a newer size is being prepared.
void drawCover(QPainter& p, const QRectF& target, const QImage& img, double opacity) {
    p.setOpacity(opacity);
    if (QSizeF(img.size()) == target.size()) {
        p.drawImage(target.topLeft(), img);
        return;
    }
    const double k = std::max(target.width() / img.width(), target.height() / img.height());
    const QSizeF size(img.width() * k, img.height() * k);
    const QPointF at = target.center() - QPointF(size.width(), size.height()) / 2;
    p.save();
    p.setClipRect(target);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(at, size), img);
    p.restore();
}

} // namespace

std::optional<WallpaperPicture::Request> WallpaperPicture::show(const std::optional<QUrl>& location,
                                                                QSize pixels) {
    ++token_;
    current_ = location;
    if (!location) {
        picture_ = QImage();
        under_ = QImage();
        return std::nullopt;
    }
    if (pixels.isEmpty()) return std::nullopt;
    return Request{token_, *location, pixels, hasContents()};
}

void WallpaperPicture::close() {
    ++token_;
}

bool WallpaperPicture::deliver(const Request& request, std::optional<QImage> buffer, double now) {
    if (request.token != token_ || !buffer || buffer->isNull()) return false;
    if (request.hadContents && hasContents()) {
        if (fading(now)) {
            // A change during a fade starts from what is on screen, not from either end.
            QImage blend(picture_.size(), QImage::Format_RGB32);
            QPainter p(&blend);
            paint(p, QRectF(blend.rect()), now);
            p.end();
            under_ = std::move(blend);
        } else {
            under_ = std::move(picture_);
        }
        fadeStart_ = now;
    } else {
        under_ = QImage();
    }
    picture_ = std::move(*buffer);
    return true;
}

bool WallpaperPicture::fading(double now) const {
    return !under_.isNull() && now - fadeStart_ < fadeSeconds;
}

double WallpaperPicture::opacity(double now) const {
    if (!fading(now)) return 1;
    return std::clamp((now - fadeStart_) / fadeSeconds, 0.0, 1.0);
}

void WallpaperPicture::settle(double now) {
    if (!fading(now)) under_ = QImage();
}

void WallpaperPicture::paint(QPainter& p, const QRectF& target, double now) const {
    if (picture_.isNull()) {
        p.fillRect(target, Qt::black);
        return;
    }
    const double a = opacity(now);
    if (a < 1) drawCover(p, target, under_, 1);
    if (a > 0) drawCover(p, target, picture_, a);
    p.setOpacity(1);
}

QSize wallpaperPixels(QSizeF points, double scale) {
    const double w = points.width() * scale, h = points.height() * scale;
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0 || w > maxSide || h > maxSide)
        return {};
    // lround takes halves away from zero.
    return QSize(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
}

} // namespace snihoviia
