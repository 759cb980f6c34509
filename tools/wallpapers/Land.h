#pragma once

#include "Canvas.h"
#include "Noise.h"

#include <QPainterPath>

#include <functional>

namespace art {

// A height line across the plane: base row plus noise of the given amplitude (units)
// and feature size (units per noise feature).
struct Ridge {
    double base, amplitude, feature;
    int octaves = 5;
    std::uint32_t seed = 1;
    // Extra shaping added to the noise: a function of x, in rows.
    std::function<double(double)> shape = {};

    double y(double x) const;
    // The ground below the line, down to the bottom of the plane.
    QPainterPath ground() const;
};

// Snowy ground under a ridge: a vertical gradient from `top` at the crest to `bottom`,
// and a lit rim `rim` units deep along the crest in `rimColour`.
void snowGround(QPainter& p, const Ridge& r, const QColor& top, const QColor& bottom, double rim,
                const QColor& rimColour);

// The region of `shape` lying within `depth` units below its upper edge.
QPainterPath topBand(const QPainterPath& shape, double depth);

// A mist band: light gathered above a row, thinning upward, `height` units thick.
void mist(QPainter& p, double row, double height, const QColor& colour);

} // namespace art
