#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <unordered_map>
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

    // The image as drawn at `w` × `h` device pixels, turned by `turn` of `turns`
    // steps (turn 0: upright), for a one-to-one blit. Small sizes are kept to a
    // quarter pixel inside a one-pixel clear border; larger ones to whole pixels.
    // Cached, since most sprites are drawn at the same few sizes every frame.
    struct Blit {
        const QImage* image; // none for sizes beyond any copy worth keeping
        double offset; // pixels between the image's corner and the sprite's corner
    };
    Blit blitFor(double w, double h, int turn = 0, int turns = 1) const;

    // The image looks the same turned by a whole multiple of 360° / symmetry (6 for
    // a six-armed crystal), so the blit cache keeps only one sector of turns.
    int symmetry = 1;

    explicit Texture(QImage image) : image_(std::move(image)) {}
    static std::shared_ptr<const Texture> make(QImage image, int symmetry);

private:
    QImage image_;
    mutable std::vector<QImage> levels_; // halvings of image_, largest first
    mutable std::unordered_map<uint64_t, QImage> blits_;
    mutable qsizetype blitBytes_ = 0;
};

using TexturePtr = std::shared_ptr<const Texture>;

} // namespace snihoviia
