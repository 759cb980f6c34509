#pragma once

#include "Canvas.h"

#include <functional>

namespace art {

// Land seen in perspective: a height field z(x, d) over the ground (x across, d away
// from the viewer, both in the same world units as z), marched column by column from
// near to far, each face lit from `light` and sunk into haze with distance.
struct Terrain {
    std::function<double(double x, double d)> height;
    double horizon = 1200; // the horizon's row, plane units
    double eye = 150;      // the viewer's height above z = 0
    double focal = 0.9;    // focal length as a share of the picture's width
    double nearest = 1500, farthest = 30000;
    double lightX = -0.4, lightY = 0.5,
           lightZ = 0.75;    // towards the light; y points away from the viewer
    QColor lit, shade, rock; // snow in light, snow in shade, bare steep rock
    double rockSlope = 1.2;  // rise over run above which snow gives way to rock
    QColor fog;
    double fogDistance = 12000; // haze reaches 63 % at this distance
    double fogMax = 0.9;
};

// Paints the terrain into `layer` (transparent above the land).
void terrain(QImage& layer, const Canvas& c, const Terrain& t);

// Ridged fractal noise for mountain ranges, 0…1.
double ridges(double x, double y, std::uint32_t seed, int octaves = 6);

} // namespace art
