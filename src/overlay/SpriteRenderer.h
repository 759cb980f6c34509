#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <vector>

class QPainter;

namespace snihoviia {

class Node;
class SpriteScene;

// Draws `root` and everything below it. The painter works in points with y
// downwards; scene positions (y upwards) are flipped against `sceneHeight`.
// With `drawn`, the device-pixel rectangle of every sprite drawn is appended to it
// (a view that clears only what it drew last time needs them).
void renderTree(QPainter& p, const Node& root, double sceneHeight,
                std::vector<QRect>* drawn = nullptr);

// The whole scene in a new image at `pixelScale` device pixels per point.
QImage renderScene(const SpriteScene& scene, double pixelScale,
                   QColor background = Qt::transparent);

} // namespace snihoviia
