/*
 * Supplies an image at the sizes sprites need, so that drawing can copy pixels instead of scaling
 * them. A chain of halvings gives a good source for shrinking, and finished copies painted from it
 * are cached by size and turn. Both caches fill inside const methods without a lock, so calls on
 * one texture must not overlap. A returned blit points into the texture, and a later blitFor may
 * empty the cache, so its image has to be copied before the next call.
 */
#include "Texture.h"

#include "Bitmap.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace snihoviia {

std::shared_ptr<const Texture> Texture::make(QImage image) { return make(std::move(image), 1); }

std::shared_ptr<const Texture> Texture::make(QImage image, int symmetry) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto t = std::make_shared<Texture>(std::move(image));
    // Set before the texture is handed out as const, because the cache keys hold turns already
    // folded by it.
    t->symmetry = std::max(1, symmetry);
    return t;
}

const QImage& Texture::levelFor(double targetPixels) const {
    const int side = std::max(image_.width(), image_.height());
    // Past half the longer side even the first halving would be too small.
    if (side <= 8 || targetPixels * 2 > side) return image_;
    if (levels_.empty()) {
        QImage cur = image_;
        while (std::max(cur.width(), cur.height()) > 8) {
            cur = cur.scaled(std::max(1, cur.width() / 2), std::max(1, cur.height() / 2),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            levels_.push_back(cur);
        }
    }
    const QImage* best = &image_;
    for (const auto& level : levels_) {
        // For a 128-pixel image the levels are 64, 32, 16 and 8; a target of 20 stops at 16 and
        // returns 32.
        if (std::max(level.width(), level.height()) < targetPixels) break;
        best = &level;
    }
    return *best;
}

Texture::Blit Texture::blitFor(double w, double h, int turn, int turns) const {
    constexpr double smallSide = 64;
    const bool small = w <= smallSide && h <= smallSide;
    // Small sprites to a quarter pixel or a 32nd of their size, whichever is coarser
    // (a flake keeps its size, so nobody sees the rounding); large ones to whole pixels.
    const double stepW = small ? std::max(0.25, w / 32) : 1.0;
    const double stepH = small ? std::max(0.25, h / 32) : 1.0;
    // With symmetry 6 and 120 turns a sector has 20 steps, so turn 47 shares the copy of turn 7.
    // Where the symmetry does not divide the turns evenly, the turn is kept.
    if (symmetry > 1 && turns % symmetry == 0) turn %= turns / symmetry;
    // At least one step, so a tiny size never becomes zero. A width of 5.1 becomes 5, and 100.4
    // becomes 100.
    const double dw = std::max(1.0, std::round(w / stepW)) * stepW;
    const double dh = std::max(1.0, std::round(h / stepH)) * stepH;
    // A large upright sprite at the image's own size needs no copy.
    if (turn == 0 && !small && dw == image_.width() && dh == image_.height())
        return {&image_, 0};
    if (!(dw <= 8192 && dh <= 8192)) return {nullptr, 0}; // not worth a copy: draw it scaled
    // Quarter pixels, whatever the step, so that no two sizes share a key.
    const auto qw = static_cast<uint64_t>(std::lround(dw * 4)) & 0xffffff;
    const auto qh = static_cast<uint64_t>(std::lround(dh * 4)) & 0xffffff;
    // Width takes the bits from 40 up, height 16 to 39, turn 1 to 15 and `small` bit 0, so a turn
    // has to stay below 32768.
    const uint64_t key = (qw << 40) | (qh << 16) | (static_cast<uint64_t>(turn) << 1) | small;
    auto it = blits_.find(key);
    if (it == blits_.end()) {
        // Sizes change with the settings and the screens: start afresh past 16 MB.
        if (blitBytes_ > (16 << 20)) {
            // This ends the life of images that earlier blits point to.
            blits_.clear();
            blitBytes_ = 0;
        }
        const int border = small || turn ? 1 : 0;
        int cw = static_cast<int>(std::ceil(dw)) + 2 * border;
        int ch = static_cast<int>(std::ceil(dh)) + 2 * border;
        // The diagonal makes a square that holds the sprite at any turn: 30 × 40 needs 50 and gets
        // 52 with the border.
        if (turn) cw = ch = static_cast<int>(std::ceil(std::hypot(dw, dh))) + 2;
        QImage img(cw, ch, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QImage view = paintView(img);
        QPainter p(&view);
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
        // Counted before the move, which leaves `img` without its pixels.
        blitBytes_ += img.sizeInBytes();
        it = blits_.emplace(key, std::move(img)).first;
    }
    // Map elements stay in place when others are added, so the pointer holds until the cache is
    // cleared.
    const QImage& img = it->second;
    const double offset = turn ? 0 : (small ? 1 : 0);
    return {&img, offset};
}

} // namespace snihoviia
