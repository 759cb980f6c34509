#include "GarlandLayout.h"

#include "Lcg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace snihoviia {

using GarlandArt::size;
using GarlandArt::tileWidth;

namespace {

// Ends inset so that twigs and bulbs stop short of a window's corners, design units.
constexpr double inset = 6;
// Shortest inset run that carries a garland, design units (37.2 points before the inset).
constexpr double shortestSpan = 50;
// Longer than any desktop (6 million points); bounds the work a faulty run could cause.
constexpr double longestSpan = 1e7;
// The first and last bulb sit this far inside the inset ends, design units.
constexpr double bulbMargin = 8;
constexpr double bulbSpacing = 30; // wanted distance between bulbs, design units

std::vector<Bulb> layoutBulbs(const RunLayout& r, Lcg& g, uint32_t& c0, bool fir) {
    const int nb =
        std::max(1, static_cast<int>(std::round((r.span - 2 * bulbMargin) / bulbSpacing)));
    const double spacing = (r.span - 2 * bulbMargin) / nb;
    std::vector<Bulb> bulbs;
    bulbs.reserve(nb + 1);
    for (int k = 0; k <= nb; ++k) {
        const double jitter = (k == 0 || k == nb) ? 0 : (g.next() - 0.5) * 3;
        const double x = r.a + bulbMargin + k * spacing + jitter;
        // The wire sags between the fir tiles' edges, in time with the twigs.
        double phase = (x - r.a) / r.step;
        phase -= std::floor(phase);
        const double s = std::sin(std::numbers::pi * phase);
        const double y = 3.5 * s * s + 2.5 + (fir ? 1.4 : 0);
        const double tilt = (g.next() - 0.5) * 0.62 + (k % 2 == 1 ? -0.07 : 0.07);
        bulbs.push_back({x, y, tilt, static_cast<int>((c0 + k) % GarlandArt::glass.size())});
    }
    c0 = (c0 + nb + 1) % GarlandArt::glass.size();
    return bulbs;
}

} // namespace

std::vector<RunLayout> layoutRuns(double width, const std::vector<GarlandArt::Run>& runs,
                                  uint32_t seed, bool lights, bool fir) {
    std::vector<RunLayout> out;
    Lcg g{seed * 2654435761u + 97u};
    uint32_t c0 = seed % GarlandArt::glass.size();
    for (const auto& [start, end] : runs) {
        RunLayout r{};
        // A stretch reaching past the ledge would only hang bulbs outside the picture.
        r.a = std::max(start, 0.0) / size + inset;
        r.b = std::min(end, width) / size - inset;
        r.span = r.b - r.a;
        if (!(r.span >= shortestSpan && r.span <= longestSpan)) continue;
        r.tiles = std::max(1, static_cast<int>(std::round(r.span / tileWidth)));
        r.step = r.span / r.tiles;
        if (lights) r.bulbs = layoutBulbs(r, g, c0, fir);
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace snihoviia
