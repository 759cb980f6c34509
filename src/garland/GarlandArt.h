#pragma once

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace snihoviia::GarlandArt {

// Garland geometry is laid out in design units: x along the ledge from its left end,
// y downwards with 0 on the ledge line. The picture spans y = -8 … +38.
inline constexpr double size = 0.6;        // points per design unit
inline constexpr double designHeight = 46; // picture height, design units
inline constexpr double designEdge = 38;   // ledge line above the picture's bottom, design units
inline constexpr double tileWidth = 150;   // one fir tile, design units
inline constexpr double height = designHeight * size;             // 27.6 points
inline constexpr double edgeFraction = designEdge / designHeight; // the sprite's vertical anchor

struct Rgb {
    double r, g, b;
};

// Bulb glass colours, used in cyclic order.
inline constexpr std::array<Rgb, 5> glass{{
    {0.93, 0.19, 0.16},
    {1.0, 0.63, 0.13},
    {0.15, 0.70, 0.32},
    {0.16, 0.46, 0.93},
    {1.0, 0.83, 0.28},
}};

// An uncovered stretch of a ledge: start and end in points from its left end.
using Run = std::pair<double, double>;

// The garland picture for a ledge `width` points wide: bulbs and wire (`lights`) and/or the
// fir strip (`fir`) along each run, `scale` pixels per point, ⌈width·scale⌉ × ⌈27.6·scale⌉
// pixels. Nothing when nothing would be drawn. The same arguments give the same pixels.
// Pure apart from the fir-tile cache, so it may run on several threads at once; callers on
// other threads pass copies of their data.
std::optional<QImage> image(double width, const std::vector<Run>& runs, uint32_t seed, bool lights,
                            bool fir, double scale);

// Renders every garland variant on mock windows into a 1680 × 1116 PNG at `path`.
// False when the file could not be written.
bool writeTestSheet(const QString& path);

} // namespace snihoviia::GarlandArt
