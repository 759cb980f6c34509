#pragma once

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

namespace snihoviia {

// One fir twig of the tile: a curling spine with a pair of needles per segment.
struct Twig {
    QPointF p;     // start, design units
    double angle;  // initial spine direction, radians; 0 right, π/2 straight down
    double length; // design units; sets the number of spine segments
    uint32_t seed; // generator state for this twig's wobble and needles
};

struct TwigLists {
    std::vector<Twig> back;  // sideways twigs, then hanging twigs
    std::vector<Twig> front; // lighter twigs drawn over the back ones
};

// The fixed twig lists every tile is drawn from.
TwigLists makeTwigs();

// Spine segments of a twig of `length` design units.
int twigSegments(double length);

// One horizontally seamless 150 × 46-unit tile of fir twigs at `scale` pixels per point,
// ⌈90·scale⌉ × ⌈27.6·scale⌉ pixels; nothing when the bitmap cannot be had.
std::optional<QImage> firTile(double scale);

// The tile for `scale` from the process-wide cache, rendered on the first request for
// its key R(scale × 100). Concurrent first requests wait for one rendering.
std::optional<QImage> cachedFirTile(double scale);

// How many tiles this process has rendered for the cache, for tests.
int firTileRenders();

} // namespace snihoviia
