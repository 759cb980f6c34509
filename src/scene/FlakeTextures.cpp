/*
 * Paints the white dot and the white crystal into bitmaps, and wraps each in a texture on first
 * request that later requests share.
 */
#include "Flake.h"

#include "sprite/Bitmap.h"
#include "sprite/CrystalPath.h"

#include <QPainterPath>

#include <numbers>

namespace snihoviia {

QImage drawDotImage() {
    auto img = makeBitmap(48, 48);
    // A bitmap that cannot be made gives a null image.
    if (!img) return {};
    BitmapPainter p(*img);
    const QGradientStops stops{{0.0, Qt::white}, {0.62, Qt::white}, {1.0, QColor(255, 255, 255, 0)}};
    fillRadialGradient(p, {24, 24}, 0, {24, 24}, 24, stops);
    p.end();
    return *img;
}

QImage drawCrystalImage() {
    auto img = makeBitmap(128, 128);
    if (!img) return {};
    BitmapPainter p(*img);
    p.translate(64, 64);
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    p.drawPath(crystalPath());
    p.end();
    return *img;
}

const TexturePtr& dotTexture() {
    // The static runs the drawing once, on the first call.
    static const TexturePtr t = Texture::make(drawDotImage());
    return t;
}

const TexturePtr& crystalTexture() {
    static const TexturePtr t = Texture::make(drawCrystalImage(), 6);
    return t;
}

} // namespace snihoviia
