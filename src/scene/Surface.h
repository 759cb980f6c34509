#pragma once

#include "SceneRandom.h"
#include "sprite/Node.h"

#include <QPainterPath>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace snihoviia {

// A ledge on which snow piles up: a window's top edge, a dock's on the bottom edge
// (`dock`), or the drift along the bottom of the screen (key 0, `walled`). Columns of about 3 points (times the
// feature scale) each hold a height above the ledge line and have a capacity.
class Surface {
public:
    explicit Surface(uint32_t key);

    const uint32_t key;    // the window's number; 0 for the drift
    double x0 = 0;         // left end, points from the screen's left edge
    double x1 = 0;         // right end, points
    double y = 0;          // depth of the ledge line, points from the screen's top edge
    int64_t n = 0;         // columns
    double cw = 3;         // column width, points
    std::vector<double> h;   // each column's snow height above the ledge line, points
    std::vector<double> cap; // each column's capacity, points
    bool walled = false;
    bool dock = false;  // part of the ground, as the drift: no garland, the bottom's setting
    double still = 0;   // frame time since when a dock's ledge stands where it is, seconds
    double maxH = 20;   // the highest capacity, points
    double catchP = 0.8;   // chance that a window ledge keeps a flake crossing it, 0 to 1
    double slope = 3.6;    // height step between neighbours a landing flake rolls down, points
    bool dirty = true;     // the pile image is drawn anew before the next frame
    Sprite node;   // the pile image, anchored at its bottom-left corner
    Sprite lights; // the garland image (window ledges)
    QString garlandSig;
    std::vector<std::pair<double, double>> garlandRuns; // visible stretches, offsets from x0
    int64_t garlandToken = 0;
    QString geomSig;
    double garlandDue = 0; // frame time the garland is due again; 0 = nothing due
    bool garlandCut = false; // hidden at once as a window came in front; the next one shows unfaded
    std::shared_ptr<char> life = std::make_shared<char>(); // watched by garland jobs

    // Capacity factor of column c, between 0.72 and 1: each ledge's own gentle
    // undulation, fixed by its key.
    double wave(int64_t c) const;

    // Changes the column count; heights nearest-below, capacities all zero.
    void resample(int64_t count);

    // Window ledge capacities: rounded ends on every visible stretch, zero for hidden
    // columns and for ledges at the top of the screen.
    void windowProfile(const std::vector<bool>& open, bool atTop);
    // Bottom drift capacities: the wave everywhere, walls at the ends.
    void driftProfile();

    double peak() const;
    bool hasSnow() const;

    // Tries to keep a near flake at x that crossed the snow line moving from oldY to
    // newY; rolls it down steep piles, then adds `deposit` to five columns. True when
    // the ledge took it.
    bool tryCatch(double x, double oldY, double newY, double deposit, SceneRandom& rng);

    // Melts by one step of dt seconds.
    void melt(double dt);
    // One smoothing pass; open ends of a window ledge lose snow, walls reflect it.
    void smooth();
};

// The outline of every stretch of snowy columns, in points, origin at the ledge's
// left end on the baseline, y upwards: one closed polygon per stretch.
QPainterPath pileOutline(const Surface& s);

// The amount one landing adds to its column, given (b × size factor × fs) and fs.
double depositAmount(double sizedB, double fs);

} // namespace snihoviia
