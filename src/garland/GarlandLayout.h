#pragma once

#include "GarlandArt.h"

#include <cstdint>
#include <vector>

namespace snihoviia {

// One light bulb: where its socket hangs, how it is tilted and which glass it has.
struct Bulb {
    double x, y; // the socket's top, design units
    double tilt; // radians, in the design frame
    int colour;  // index into GarlandArt::glass
};

// A run that is long enough to carry a garland, in design units.
struct RunLayout {
    double a, b;             // inset ends
    double span;             // b - a, at least 50
    int tiles;               // fir tiles along the run
    double step;             // span / tiles: the fir tile width and the wire's sag period
    std::vector<Bulb> bulbs; // empty without lights
};

// Lays the runs of a ledge `width` points wide out: insets, fir tile step and, with
// `lights`, the bulbs. Runs are first cut to the ledge; runs too short to carry anything
// are left out. The bulbs' random jitter, tilt and colour cycle follow
// one generator seeded from `seed` across all runs; with `fir` the bulbs hang 1.4 units
// lower, along the twigs' base line.
std::vector<RunLayout> layoutRuns(double width, const std::vector<GarlandArt::Run>& runs,
                                  uint32_t seed, bool lights, bool fir);

} // namespace snihoviia
