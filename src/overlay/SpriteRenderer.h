#pragma once

#include <QColor>
#include <QImage>

class QPainter;

namespace snihoviia {

class Node;
class SpriteScene;

// Draws `root` and everything below it. The painter works in points with y
// downwards; scene positions (y upwards) are flipped against `sceneHeight`.
void renderTree(QPainter& p, const Node& root, double sceneHeight);

// The whole scene in a new image at `pixelScale` device pixels per point.
QImage renderScene(const SpriteScene& scene, double pixelScale,
                   QColor background = Qt::transparent);

} // namespace snihoviia
