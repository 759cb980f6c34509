/*
 * Produces a reproducible stream of window lists by changing one list at random. The constructor
 * seeds the generator and opens four ordinary windows; each mutate() call then picks one action,
 * applies it to windows_ and returns a text naming it. Random choices all draw from rng_, which
 * callers can share through the public helpers, so an added, removed or reordered draw changes
 * everything that follows for a given seed. Odd values stay in the list and feed later moves and
 * resizes.
 */
#include "RandomDesktop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace snihoviia::soak {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::string describe(const char* what, const RawWindow& w) {
    std::string s = what;
    if (w.number) s += " #" + std::to_string(*w.number);
    if (w.bounds) {
        const QRectF& f = *w.bounds;
        s += " (" + std::to_string(f.x()) + ", " + std::to_string(f.y()) + ", " +
             std::to_string(f.width()) + " x " + std::to_string(f.height()) + ")";
    }
    return s;
}

} // namespace

RandomDesktop::RandomDesktop(uint64_t seed, QSizeF screen, QPointF origin, int32_t ownPid)
    : rng_(seed), screen_(screen), origin_(origin), ownPid_(ownPid) {
    // ordinary() draws from rng_ and reads screen_ and origin_, which are already initialised
    // here. The windows get numbers 1 to 4, with 1 front-most.
    for (int i = 0; i < 4; ++i) windows_.push_back(ordinary(freshId()));
}

RawWindow RandomDesktop::ordinary(uint32_t id) {
    RawWindow r;
    r.number = id;
    r.ownerPid = 1000 + pick(5);
    r.layer = 0;
    const double W = screen_.width(), H = screen_.height();
    // Positions are drawn relative to the screen and then shifted by origin_, so a window may hang
    // over any edge or start up to 100 points past the right one.
    r.bounds = QRectF(uniform(-200, W + 100), uniform(-50, H), uniform(20, 1600), uniform(20, 1000))
                   .translated(origin_);
    return r;
}

uint32_t RandomDesktop::someId() {
    if (!windows_.empty() && chance(0.7)) return windows_[someIndex()].number.value_or(0);
    // Covers 0 to nextId_ inclusive. With nextId_ at 5 that means 0, the numbers 1 to 4 already
    // handed out, open or not, and 5, which freshId() will give to a later window.
    return static_cast<uint32_t>(pick(static_cast<int>(nextId_) + 1));
}

// Frames a careless or hostile window source might hand over.
QRectF RandomDesktop::oddFrame() {
    const double W = screen_.width(), H = screen_.height();
    const double x = origin_.x() + uniform(-100, W), y = origin_.y() + uniform(0, H);
    const double top = origin_.y(), left = origin_.x();
    switch (pick(16)) {
    case 0: return {x, y, 0, 0};
    case 1: return {x, y, -300, 200};
    case 2: return {x, y, 400, -1};
    case 3: return {1e308, y, 400, 300};
    // The right edge comes out at 0 although both numbers are huge.
    case 4: return {-1e308, y, 1e308, 300};
    case 5: return {x, y, 1e308, 1e308};
    case 6: return {-1e300, y, 1e308, 500}; // covers the screen, far too wide for a ledge
    case 7: return {uniform(-1e5, 1e5), uniform(-1e5, 1e5), 600, 400}; // another screen
    case 8: return {nan, y, 400, 300};
    case 9: return {x, y, nan, 300};
    case 10: return {x, inf, 400, 300};
    // Adding this width to this x gives NaN, so the right edge is not even infinite.
    case 11: return {-inf, y, inf, 300};
    case 12: return {x, top + uniform(-2, 32), uniform(160, 900), 300}; // the menu-bar strip
    case 13: return {x, top + uniform(H - 30, H + 2), 500, 300};        // the bottom 24 points
    case 14: // tens of thousands of columns; rare, as each costs every sync
        // The right edge lands between 5000 points left and 5000 points right of the screen's left
        // edge, so the ledge may or may not reach the screen.
        if (chance(0.2)) return {left + uniform(-70000, -60000), y, 65000, 300};
        return {left + uniform(-5000, -3000), y, 6000, 300};
    default: return {x, 1e15, 500, 500};
    }
}

std::string RandomDesktop::mutate() {
    // Reopening and duplicating add windows without a limit, so this extra chance to close one
    // holds the list down once it passes 30. Numbers closed here are not put in closed_.
    if (windows_.size() > 30 && chance(0.3)) {
        const size_t i = someIndex();
        const RawWindow gone = windows_[i];
        windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(i));
        return describe("close one of many", gone);
    }
    // An empty list must open a window here: someIndex() below would otherwise ask pick() for a
    // number out of none.
    if (windows_.empty() || (windows_.size() < 40 && chance(0.08))) {
        windows_.insert(windows_.begin() + pick(static_cast<int>(windows_.size()) + 1),
                        ordinary(freshId()));
        return describe("open", windows_.front());
    }
    const size_t i = someIndex();
    RawWindow& w = windows_[i];
    QRectF f = w.bounds.value_or(QRectF(0, 0, 400, 300));
    switch (pick(15)) {
    case 0: { // sub-point and just-over-half-point moves
        static constexpr double steps[] = {0.25, 0.4, 0.5, 0.51, -0.3, 3};
        f.translate(steps[pick(6)], chance(0.5) ? 0 : steps[pick(6)]);
        w.bounds = f;
        return describe("nudge", w);
    }
    case 1:
    case 2:
        f.translate(uniform(-300, 300), uniform(-200, 200));
        w.bounds = f;
        return describe("move", w);
    case 3:
    case 4: // top-left corner fixed
        // Keeps sizes at 1 or more even after an odd frame: a width of -300 grows to at most -100
        // and becomes 1. NaN also becomes 1, because std::max keeps its first argument when the
        // comparison fails.
        f.setSize(QSizeF(std::max(1.0, f.width() + uniform(-200, 200)),
                         std::max(1.0, f.height() + uniform(-150, 150))));
        w.bounds = f;
        return describe("resize", w);
    case 5: {
        // Copied first, since w no longer refers to this window after the erase.
        RawWindow moved = w;
        windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(i));
        const bool toFront = chance(0.6);
        windows_.insert(toFront ? windows_.begin() : windows_.end(), moved);
        return describe(toFront ? "raise" : "lower", moved);
    }
    case 6:
        std::shuffle(windows_.begin(), windows_.end(), rng_);
        return "restack all";
    case 7: {
        const RawWindow gone = w;
        if (gone.number) closed_.push_back(*gone.number);
        windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(i));
        return describe("close", gone);
    }
    case 8: { // a closed number comes back, maybe somewhere else entirely
        // The number stays in closed_, so it can come back several times and end up on two open
        // windows at once.
        const uint32_t id = closed_.empty() ? freshId() : closed_[static_cast<size_t>(pick(static_cast<int>(closed_.size())))];
        windows_.insert(windows_.begin(), ordinary(id));
        return describe("reopen", windows_.front());
    }
    case 9: // the same number now belongs to another window
        // Resets alpha, layer and owner along with the frame, which ends any oddity set earlier.
        // The argument of value_or() is evaluated even when w has a number, so each reuse also
        // uses up a fresh one.
        w = ordinary(w.number.value_or(freshId()));
        return describe("reuse", w);
    case 10: { // two entries under one number
        RawWindow twin = ordinary(someId());
        windows_.insert(windows_.begin() + pick(static_cast<int>(windows_.size()) + 1), twin);
        return describe("duplicate", twin);
    }
    case 11:
    case 12:
        w.bounds = oddFrame();
        return describe("odd frame", w);
    case 13:
        switch (pick(7)) {
        case 0: w.alpha = 0.1; return describe("alpha 0.1", w);
        case 1: w.alpha = 0.09; return describe("alpha 0.09", w);
        case 2: w.alpha.reset(); return describe("no alpha", w);
        case 3: w.layer = chance(0.5) ? 3 : 0; return describe("layer", w);
        case 4: w.ownerPid = ownPid_; return describe("own window", w);
        case 5: w.number = 0; return describe("number 0", w);
        default: w.bounds.reset(); return describe("no bounds", w);
        }
    default:
        // About one in 750 calls that reach this switch (1/15 × 0.02); the next call then has to
        // open a window.
        if (chance(0.02)) {
            windows_.clear();
            return "close all";
        }
        return "unchanged";
    }
}

} // namespace snihoviia::soak
