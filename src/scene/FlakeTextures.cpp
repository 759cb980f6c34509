#include "Flake.h"

#include "sprite/Bitmap.h"

#include <QPainterPath>

#include <numbers>

namespace snihoviia {

QImage drawDotImage() {
    auto img = makeBitmap(48, 48);
    if (!img) return {};
    BitmapPainter p(*img);
    const QGradientStops stops{{0.0, Qt::white}, {0.62, Qt::white}, {1.0, QColor(255, 255, 255, 0)}};
    fillRadialGradient(p, {24, 24}, 0, {24, 24}, 24, stops);
    p.end();
    return *img;
}

QPainterPath crystalPath() {
    QPainterPath arm;
    auto seg = [&arm](QPointF a, QPointF b) {
        arm.moveTo(a);
        arm.lineTo(b);
    };
    seg({0, 0}, {0, 54});
    seg({0, 24.3}, {12.99, 31.8});
    seg({0, 24.3}, {-12.99, 31.8});
    seg({0, 37.8}, {9.526, 43.3});
    seg({0, 37.8}, {-9.526, 43.3});
    QPainterPath all;
    for (int i = 0; i < 6; ++i) all.addPath(QTransform().rotate(i * 60.0).map(arm));
    return all;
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
    static const TexturePtr t = Texture::make(drawDotImage());
    return t;
}

const TexturePtr& crystalTexture() {
    static const TexturePtr t = Texture::make(drawCrystalImage(), 6);
    return t;
}

} // namespace snihoviia
