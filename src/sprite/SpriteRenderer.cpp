/*
 * Turns a tree of sprites into pixels in two stages. The first walks the nodes and plans an image
 * and a device rectangle for each visible sprite, preferring a copy cached by its texture and
 * otherwise painting the sprite into an image of its own. The second blends those plans onto a
 * frame, whole or clipped. The plans have to be drawn in the order collected, because later ones
 * go over earlier ones.
 */
#include "SpriteRenderer.h"

#include "Blend.h"
#include "Node.h"
#include "Overlap.h"
#include "SpriteScene.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace snihoviia {

namespace {

// Rotation steps of the blit cache: 3° each, finer than a flake turns in a frame.
constexpr int rotationSteps = 120;

// The sprite's rectangle around its anchor, in points with y downwards. The anchor's y counts from
// the bottom edge, hence 1 - y: a 10 × 20 sprite anchored at (0.5, 0) spans x -5 to 5 and y -20 to
// 0, so it stands on its position.
QRectF transformedTarget(const Sprite& s) {
    const double w = s.size.width();
    const double h = s.size.height();
    return QRectF(-s.anchorPoint.x() * w, -(1 - s.anchorPoint.y()) * h, w, h);
}

// The call added last acts first on a point: it is turned about the anchor, then moved to the
// flipped position, then mapped by `base`.
QTransform transformedPlacement(const Sprite& s, double sceneHeight, const QTransform& base) {
    QTransform t = base;
    t.translate(s.position.x(), sceneHeight - s.position.y());
    // Counter-clockwise in y-up scene space is clockwise-negative on a y-down painter.
    t.rotate(-s.zRotation * 180.0 / std::numbers::pi);
    return t;
}

DrawOp transformedOp(const Sprite& s, double sceneHeight, const QTransform& base, double alpha) {
    const QTransform t = transformedPlacement(s, sceneHeight, base);
    const QRectF target = transformedTarget(s);
    DrawOp op;
    // The spare pixel on each side leaves room for smoothed edges.
    op.rect = t.mapRect(target).toAlignedRect().adjusted(-1, -1, 1, 1);
    op.opacity = alpha;
    // Beyond any screen, or not a number: nothing rather than an overflowing image.
    if (!(op.rect.width() <= 16384 && op.rect.height() <= 16384)) return {};
    op.image = QImage(op.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // The empty op has an empty rectangle, by which collectNode drops it.
    if (op.image.isNull()) return {};
    op.image.fill(0);
    QPainter p(&op.image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The shift comes after `t`, in device pixels, and brings the corner of op.rect to the image's
    // (0, 0). Opacity is not painted in: drawOp applies it.
    p.setWorldTransform(t * QTransform::fromTranslate(-op.rect.left(), -op.rect.top()));
    p.drawImage(target, s.texture->levelFor(std::max(target.width(), target.height()) * base.m11()));
    return op;
}

// Sprites are drawn as one-to-one blits of cached device-sized images at whole
// device pixels: the painter's untransformed path is many times cheaper than its
// filtered scaling, which would otherwise run for every flake, pile and garland in
// every frame.
bool planSprite(const Sprite& s, double sceneHeight, double alpha, const QTransform& base,
                DrawOp& op) {
    if (!s.texture || s.size.isEmpty()) return false;
    const bool centred = s.anchorPoint == QPointF(0.5, 0.5);
    // The blit path below reads only scale and shift from `base`, and places a turned copy by its
    // centre, so it can serve neither a turning base nor a turn about another point.
    if (base.type() > QTransform::TxScale || (s.zRotation != 0 && !centred)) {
        op = transformedOp(s, sceneHeight, base, alpha);
        return true;
    }
    const double sx = base.m11();
    const double sy = base.m22();
    const double w = s.size.width() * sx;
    const double h = s.size.height() * sy;
    const double px = s.position.x() * sx + base.dx();
    const double py = (sceneHeight - s.position.y()) * sy + base.dy();
    int turn = 0;
    if (s.zRotation != 0) {
        const double turns = s.zRotation / (2 * std::numbers::pi) * rotationSteps;
        // The remainder keeps the sign, so negative turns are lifted into 0 to 119: a rotation of
        // -π/2 gives -30 and then 90. A value rounding to 120 becomes 0.
        turn = static_cast<int>(std::lround(turns)) % rotationSteps;
        if (turn < 0) turn += rotationSteps;
    }
    const Texture::Blit b = s.texture->blitFor(w, h, turn, rotationSteps);
    if (!b.image) {
        op = transformedOp(s, sceneHeight, base, alpha);
        return true;
    }
    QPoint at;
    if (turn) {
        // The sprite's anchor is its centre here, so centring the image on the position is enough
        // and the blit's offset is not needed.
        at = QPoint(static_cast<int>(std::lround(px - b.image->width() / 2.0)),
                    static_cast<int>(std::lround(py - b.image->height() / 2.0)));
    } else {
        const double left = px - s.anchorPoint.x() * w;
        const double top = py - (1 - s.anchorPoint.y()) * h;
        // The offset steps back over the copy's clear border: with px 100, w 20, a centred anchor
        // and an offset of 1, the image starts at 89.
        at = QPoint(static_cast<int>(std::lround(left - b.offset)),
                    static_cast<int>(std::lround(top - b.offset)));
    }
    // QImage shares its pixels by reference count, so the op stays valid when the texture later
    // empties its cache.
    op.image = *b.image;
    op.rect = QRect(at, b.image->size());
    op.opacity = alpha;
    return true;
}

// Adds a sprite before its children, so they are drawn over it. Alpha multiplies on the way down,
// 0.5 under 0.5 giving 0.25, and a hidden or fully faded node takes its whole subtree with it.
void collectNode(const Node& n, double sceneHeight, double alpha, const QTransform& base,
                 std::vector<DrawOp>& out) {
    if (n.hidden) return;
    const double a = alpha * n.alpha;
    if (a <= 0) return;
    if (auto* s = dynamic_cast<const Sprite*>(&n)) {
        DrawOp op;
        if (planSprite(*s, sceneHeight, a, base, op) && !op.rect.isEmpty())
            out.push_back(std::move(op));
    }
    for (const Node* c : n.drawOrder()) collectNode(*c, sceneHeight, a, base, out);
}

} // namespace

// Appends to `out` without clearing it.
void collectDrawOps(const Node& root, double sceneHeight, const QTransform& base,
                    std::vector<DrawOp>& out) {
    collectNode(root, sceneHeight, 1.0, base, out);
}

void drawOp(QImage& frame, const DrawOp& op, const QRect* clip) {
    const QRect area = clip ? overlap(op.rect, *clip) : op.rect;
    if (area.isEmpty()) return;
    // The source area is relative to the image: an op at x 10 clipped from x 15 is read from
    // column 5.
    blendOver(frame, area.topLeft(), op.image, area.translated(-op.rect.topLeft()), op.opacity);
}

void drawTree(QImage& target, const Node& root, double sceneHeight, double pixelScale) {
    std::vector<DrawOp> ops;
    collectDrawOps(root, sceneHeight, QTransform::fromScale(pixelScale, pixelScale), ops);
    for (const DrawOp& op : ops) drawOp(target, op);
}

QImage renderScene(const SpriteScene& scene, double pixelScale, QColor background) {
    const QSizeF size = scene.size();
    const double pw = std::ceil(size.width() * pixelScale);
    const double ph = std::ceil(size.height() * pixelScale);
    // Beyond any screen, or not a number: no image rather than an overflowing size.
    constexpr double maxSide = 32768;
    // The test is negated because comparisons with a NaN are false, and converting one to int is
    // undefined.
    if (!(pw <= maxSide && ph <= maxSide)) return {};
    const int w = std::max(1, static_cast<int>(pw));
    const int h = std::max(1, static_cast<int>(ph));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return img;
    img.fill(background);
    drawTree(img, scene, size.height(), pixelScale);
    return img;
}

} // namespace snihoviia
