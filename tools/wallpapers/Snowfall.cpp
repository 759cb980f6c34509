/*
 * Strews soft dots evenly over a rectangle, drawing from the caller's generator, so count also
 * affects whatever is painted with it afterwards.
 */
#include "Snowfall.h"

#include <cmath>

namespace art {

void snowfall(QPainter& p, Rng& r, int count, const QRectF& area, double rMin, double rMax,
              double aMin, double aMax, const QColor& colour) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int i = 0; i < count; ++i) {
        const QPointF c(r.uniform(area.left(), area.right()), r.uniform(area.top(), area.bottom()));
        // The power favours small flakes: a draw of 0.5 lands only 22 percent of the way from rMin
        // to rMax.
        const double size = mix(rMin, rMax, std::pow(r.uniform(), 2.2));
        QColor col = colour;
        col.setAlphaF(static_cast<float>(r.uniform(aMin, aMax)));
        glow(p, c, size, col);
    }
    p.restore();
}

} // namespace art
