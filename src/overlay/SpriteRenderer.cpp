#include "SpriteRenderer.h"

#include "Node.h"
#include "SpriteScene.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace snihoviia {

namespace {

void drawSprite(QPainter& p, const Sprite& s, double sceneHeight, double alpha) {
    if (!s.texture || s.size.isEmpty()) return;
    const double w = s.size.width();
    const double h = s.size.height();
    const double devicePixels = std::max(w, h) * p.transform().m11();
    const QImage& img = s.texture->levelFor(devicePixels);
    p.setOpacity(alpha);
    const double px = s.position.x();
    const double py = sceneHeight - s.position.y();
    const QRectF target(-s.anchorPoint.x() * w, -(1 - s.anchorPoint.y()) * h, w, h);
    if (s.zRotation == 0) {
        p.drawImage(target.translated(px, py), img);
        return;
    }
    const QTransform saved = p.transform();
    p.translate(px, py);
    // Counter-clockwise in y-up scene space is clockwise-negative on a y-down painter.
    p.rotate(-s.zRotation * 180.0 / std::numbers::pi);
    p.drawImage(target, img);
    p.setTransform(saved);
}

void drawNode(QPainter& p, const Node& n, double sceneHeight, double alpha) {
    if (n.hidden) return;
    const double a = alpha * n.alpha;
    if (a <= 0) return;
    if (auto* s = dynamic_cast<const Sprite*>(&n)) drawSprite(p, *s, sceneHeight, a);
    for (const Node* c : n.drawOrder()) drawNode(p, *c, sceneHeight, a);
}

} // namespace

void renderTree(QPainter& p, const Node& root, double sceneHeight) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double opacity = p.opacity();
    drawNode(p, root, sceneHeight, 1.0);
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
