/*
 * Turns one premultiplied image into device-sized copies that can be drawn without scaling.
 * blitFor rounds the wanted size, looks it up in a cache and on a miss paints the copy from the
 * halving that levelFor picks. Both fill their caches from const methods without a lock, so one
 * thread at a time may draw with a texture.
 */
#include "Texture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace snihoviia {

std::shared_ptr<const Texture> Texture::make(QImage image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return std::make_shared<Texture>(std::move(image));
}

const QImage& Texture::levelFor(double targetPixels) const {
    const int side = std::max(image_.width(), image_.height());
    if (side <= 8 || targetPixels * 2 > side) return image_;
    if (levels_.empty()) {
        QImage cur = image_;
        while (std::max(cur.width(), cur.height()) > 8) {
            cur = cur.scaled(std::max(1, cur.width() / 2), std::max(1, cur.height() / 2),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            levels_.push_back(cur);
        }
    }
    // The smallest halving not below the target wins: for side 128 and target 20 the levels are
    // 64, 32, 16 and 8, and 32 is taken.
    const QImage* best = &image_;
    for (const auto& level : levels_) {
        if (std::max(level.width(), level.height()) < targetPixels) break;
        best = &level;
    }
    return *best;
}

Texture::Blit Texture::blitFor(double w, double h, int turn, int turns) const {
    constexpr double smallSide = 64;
    const bool small = w <= smallSide && h <= smallSide;
    // Quarter pixels for small sprites, whole pixels for large ones.
    const double step = small ? 0.25 : 1.0;
    const auto qw = static_cast<uint64_t>(std::max(1.0, std::round(w / step)));
    const auto qh = static_cast<uint64_t>(std::max(1.0, std::round(h / step)));
    if (turn == 0 && !small && static_cast<int>(qw) == image_.width() &&
        static_cast<int>(qh) == image_.height())
        return {&image_, 0};
    // The last bit tells the two steps apart: 10 by 25 in quarter pixels and 40 by 100 in whole
    // ones both give 40 and 100.
    const uint64_t key = (qw << 40) | (qh << 16) | (static_cast<uint64_t>(turn) << 1) | small;
    auto it = blits_.find(key);
    if (it == blits_.end()) {
        // Clearing frees images handed out before, so a caller has to draw its blit before asking
        // for the next.
        if (blits_.size() > 4096) blits_.clear(); // sizes change with the settings
        const double dw = static_cast<double>(qw) * step;
        const double dh = static_cast<double>(qh) * step;
        const int border = small || turn ? 1 : 0;
        int cw = static_cast<int>(std::ceil(dw)) + 2 * border;
        int ch = static_cast<int>(std::ceil(dh)) + 2 * border;
        // A square on the diagonal holds the sprite at any turn: 30 by 40 gives 50, plus a pixel
        // on each side.
        if (turn) cw = ch = static_cast<int>(std::ceil(std::hypot(dw, dh))) + 2;
        QImage img(cw, ch, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setRenderHint(QPainter::Antialiasing, true);
        if (turn) {
            p.translate(cw / 2.0, ch / 2.0);
            p.rotate(-360.0 * turn / turns);
            p.drawImage(QRectF(-dw / 2, -dh / 2, dw, dh), levelFor(std::max(dw, dh)));
        } else {
            p.drawImage(QRectF(border, border, dw, dh), levelFor(std::max(dw, dh)));
        }
        p.end();
        it = blits_.emplace(key, std::move(img)).first;
    }
    const QImage& img = it->second;
    // Callers subtract this to put the sprite, not its border, in place. Turned images are placed
    // by their centre and need none.
    const double offset = turn ? 0 : (small ? 1 : 0);
    return {&img, offset};
}

} // namespace snihoviia
