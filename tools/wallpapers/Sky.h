#pragma once

#include "Canvas.h"
#include "Rng.h"

#include <QGradientStops>

namespace art {

// The sky from top (0) to the bottom of the plane (1).
void skyGradient(QPainter& p, const QGradientStops& stops);

struct StarField {
    int count = 1400;
    double top = 0, bottom = 1400; // logical rows the stars are strewn over
    double fadeFrom = 900;         // below this row they dim towards the bottom
    double brightness = 1.0;
    std::uint32_t seed = 1;
};

// Stars of varied size and colour, the brightest with halos and faint rays; additive.
void stars(QPainter& p, const StarField& f);

// A band of the Milky Way from `a` to `b`, `width` across: cloudy light, dark lanes and
// many faint stars; additive, on its own layer.
void milkyWay(QImage& layer, const Canvas& c, QPointF a, QPointF b, double width, double strength,
              std::uint32_t seed);

// The moon with its maria, and a wide soft halo in `haloColour`.
void moon(QPainter& p, QPointF centre, double r, const QColor& haloColour, std::uint32_t seed);

} // namespace art

namespace art {

// Thin clouds: stretched noise over the rows top…bottom, `cover` 0…1 of the sky, tinted
// `colour`, brighter towards `lightAt` (the moon or the sun) in `lightColour`.
struct Clouds {
    double top = 200, bottom = 900;
    double cover = 0.4;
    double featureX = 900, featureY = 120; // units per feature
    QColor colour, lightColour;
    QPointF lightAt;
    double lightReach = 900;
    std::uint32_t seed = 1;
};

void clouds(QImage& layer, const Canvas& c, const Clouds& k);

} // namespace art
