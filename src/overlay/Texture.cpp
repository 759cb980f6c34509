#include "Texture.h"

#include <algorithm>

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
    const QImage* best = &image_;
    for (const auto& level : levels_) {
        if (std::max(level.width(), level.height()) < targetPixels) break;
        best = &level;
    }
    return *best;
}

} // namespace snihoviia
