#pragma once

#include <QImage>

#include <memory>
#include <vector>

namespace snihoviia {

// An image held for as long as any sprite shows it. Made only from an image the
// texture then owns, so no sprite can point at a temporary.
class Texture {
public:
    static std::shared_ptr<const Texture> make(QImage image);

    const QImage& image() const { return image_; }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    // The image halved as often as it stays at least `targetPixels` on its longer
    // side: downscaling a 128-pixel crystal to a few pixels in one bilinear step
    // would drop its thin arms. Built on first use, from the drawing thread only.
    const QImage& levelFor(double targetPixels) const;

    explicit Texture(QImage image) : image_(std::move(image)) {}

private:
    QImage image_;
    mutable std::vector<QImage> levels_; // halvings of image_, largest first
};

using TexturePtr = std::shared_ptr<const Texture>;

} // namespace snihoviia
