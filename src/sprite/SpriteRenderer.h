#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QTransform>

#include <vector>

namespace snihoviia {

class Node;
class SpriteScene;

// One sprite as it will be drawn: an image blitted one to one at whole device
// pixels, usually shared with its texture's cache of device-sized copies. Where no
// such copy serves (a turn about a corner, a painter that turns or shears), the
// sprite is drawn into an image of its own, so that every part of it comes out the
// same however the frame is cut up for redrawing.
struct DrawOp {
    QImage image;
    QRect rect; // device pixels covered: where `image` goes
    double opacity = 1;
};

// The sprites of `root` and below in drawing order, for a painter whose world
// transform is `base` (points with y downwards; scene positions, y upwards, are
// flipped against `sceneHeight`).
void collectDrawOps(const Node& root, double sceneHeight, const QTransform& base,
                    std::vector<DrawOp>& out);

// Draws `op` over `frame` (premultiplied ARGB32, device pixels); with `clip`, only
// its part inside that.
void drawOp(QImage& frame, const DrawOp& op, const QRect* clip = nullptr);

// Draws `root` and everything below it over `target` (premultiplied ARGB32) at
// `pixelScale` device pixels per point: every op of the tree, as a whole frame.
void drawTree(QImage& target, const Node& root, double sceneHeight, double pixelScale);

// The whole scene in a new image at `pixelScale` device pixels per point.
QImage renderScene(const SpriteScene& scene, double pixelScale,
                   QColor background = Qt::transparent);

} // namespace snihoviia
