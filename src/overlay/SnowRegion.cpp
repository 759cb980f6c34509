/*
 * Shifts desktop rectangles to one screen's own pixels and cuts them out of its full area.
 */
#include "SnowRegion.h"

#include <cmath>

namespace snihoviia {

QRegion snowRegion(const QRectF& screen, double scale, const std::vector<QRectF>& panels) {
    const double k = scale > 0 ? scale : 1;
    const QRect whole(0, 0, int(std::lround(screen.width() * k)), int(std::lround(screen.height() * k)));
    QRegion out(whole);
    for (const QRectF& p : panels) {
        const QRectF local((p.topLeft() - screen.topLeft()) * k, p.size() * k);
        // Edges round outward: 10.2 to 19.5 takes pixels 10 to 19. A panel on another screen clips
        // to nothing.
        const QRect px = local.toAlignedRect().intersected(whole);
        if (!px.isEmpty()) out -= px;
    }
    return out;
}

} // namespace snihoviia
