#pragma once

#include "Canvas.h"
#include "Rng.h"

namespace art {

// Falling flakes: soft dots of radius rMin…rMax (units) and opacity aMin…aMax, strewn
// over `area`; additive.
void snowfall(QPainter& p, Rng& r, int count, const QRectF& area, double rMin, double rMax,
              double aMin, double aMax, const QColor& colour = QColor(240, 246, 255));

} // namespace art
