/*
 * Converts a pixel rectangle to Qt's units by picking one screen and scaling the distance from
 * that screen's corner.
 */
#include "ScreenMapping.h"

#include <algorithm>

namespace snihoviia {

QRectF toScreenUnits(const QRect& px, const std::vector<ScreenMapping>& screens) {
    if (screens.empty()) return QRectF(px);
    const QPoint c = px.center();
    const ScreenMapping* best = &screens.front();
    long bestDist = -1;
    for (const ScreenMapping& s : screens) {
        if (s.native.contains(c)) {
            best = &s;
            break;
        }
        const long dx = std::max({0, s.native.left() - c.x(), c.x() - s.native.right()});
        const long dy = std::max({0, s.native.top() - c.y(), c.y() - s.native.bottom()});
        const long d = dx * dx + dy * dy;
        if (bestDist < 0 || d < bestDist) {
            best = &s;
            bestDist = d;
        }
    }
    const QPointF o = best->native.topLeft();
    const double k = best->scale > 0 ? best->scale : 1;
    // With a screen at (1920, 0) and scale 2, (2120, 100) sized 400 × 300 becomes (2020, 50) sized
    // 200 × 150.
    return QRectF(o + (QPointF(px.topLeft()) - o) / k, QSizeF(px.size()) / k);
}

} // namespace snihoviia
