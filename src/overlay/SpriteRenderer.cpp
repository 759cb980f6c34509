#include "SpriteRenderer.h"

#include "Node.h"
#include "SpriteScene.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace snihoviia {

namespace {

// Rotation steps of the blit cache: 3° each, finer than a flake turns in a frame.
constexpr int rotationSteps = 120;

// The transformed path, for painters that are not a plain scale and shift.
QRect drawSpriteTransformed(QPainter& p, const Sprite& s, double sceneHeight) {
    const double w = s.size.width();
    const double h = s.size.height();
    const QImage& img = s.texture->levelFor(std::max(w, h) * p.transform().m11());
    const QRectF target(-s.anchorPoint.x() * w, -(1 - s.anchorPoint.y()) * h, w, h);
    const QTransform saved = p.transform();
    p.translate(s.position.x(), sceneHeight - s.position.y());
    // Counter-clockwise in y-up scene space is clockwise-negative on a y-down painter.
    p.rotate(-s.zRotation * 180.0 / std::numbers::pi);
    p.drawImage(target, img);
    const QRect area = p.transform().mapRect(target).toAlignedRect().adjusted(-1, -1, 1, 1);
    p.setTransform(saved);
    return area;
}

// Sprites are drawn as one-to-one blits of cached device-sized images at whole
// device pixels: the painter's untransformed path is many times cheaper than its
// filtered scaling, which would otherwise run for every flake, pile and garland in
// every frame.
QRect drawSprite(QPainter& p, const Sprite& s, double sceneHeight, double alpha,
                 const QTransform& base) {
    if (!s.texture || s.size.isEmpty()) return {};
    p.setOpacity(alpha);
    const bool centred = s.anchorPoint == QPointF(0.5, 0.5);
    if (base.type() > QTransform::TxScale || (s.zRotation != 0 && !centred))
        return drawSpriteTransformed(p, s, sceneHeight);
    const double sx = base.m11();
    const double sy = base.m22();
    const double w = s.size.width() * sx;
    const double h = s.size.height() * sy;
    const double px = s.position.x() * sx + base.dx();
    const double py = (sceneHeight - s.position.y()) * sy + base.dy();
    int turn = 0;
    if (s.zRotation != 0) {
        const double turns = s.zRotation / (2 * std::numbers::pi) * rotationSteps;
        turn = static_cast<int>(std::lround(turns)) % rotationSteps;
        if (turn < 0) turn += rotationSteps;
    }
    const Texture::Blit b = s.texture->blitFor(w, h, turn, rotationSteps);
    if (!b.image) return drawSpriteTransformed(p, s, sceneHeight);
    QPoint at;
    if (turn) {
        at = QPoint(static_cast<int>(std::lround(px - b.image->width() / 2.0)),
                    static_cast<int>(std::lround(py - b.image->height() / 2.0)));
    } else {
        const double left = px - s.anchorPoint.x() * w;
        const double top = py - (1 - s.anchorPoint.y()) * h;
        at = QPoint(static_cast<int>(std::lround(left - b.offset)),
                    static_cast<int>(std::lround(top - b.offset)));
    }
    p.setWorldTransform(QTransform());
    p.drawImage(at, *b.image);
    p.setWorldTransform(base);
    return QRect(at, b.image->size());
}

void drawNode(QPainter& p, const Node& n, double sceneHeight, double alpha,
              const QTransform& base, std::vector<QRect>* drawn) {
    if (n.hidden) return;
    const double a = alpha * n.alpha;
    if (a <= 0) return;
    if (auto* s = dynamic_cast<const Sprite*>(&n)) {
        const QRect r = drawSprite(p, *s, sceneHeight, a, base);
        if (drawn && !r.isEmpty()) drawn->push_back(r);
    }
    for (const Node* c : n.drawOrder()) drawNode(p, *c, sceneHeight, a, base, drawn);
}

} // namespace

void renderTree(QPainter& p, const Node& root, double sceneHeight, std::vector<QRect>* drawn) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double opacity = p.opacity();
    const QTransform base = p.worldTransform();
    drawNode(p, root, sceneHeight, 1.0, base, drawn);
    p.setWorldTransform(base);
    p.setOpacity(opacity);
}

QImage renderScene(const SpriteScene& scene, double pixelScale, QColor background) {
    const QSizeF size = scene.size();
    const double pw = std::ceil(size.width() * pixelScale);
    const double ph = std::ceil(size.height() * pixelScale);
    // Beyond any screen, or not a number: no image rather than an overflowing size.
    constexpr double maxSide = 32768;
    if (!(pw <= maxSide && ph <= maxSide)) return {};
    const int w = std::max(1, static_cast<int>(pw));
    const int h = std::max(1, static_cast<int>(ph));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return img;
    img.fill(background);
    QPainter p(&img);
    p.scale(pixelScale, pixelScale);
    renderTree(p, scene, size.height());
    return img;
}

} // namespace snihoviia
