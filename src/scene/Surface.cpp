/*
 * Keeps the snow on one ledge as a row of column heights, each with a cap it may not grow past. A
 * profile method sets the caps for a window or for the drift, and must follow each resampling,
 * which zeroes them. Flakes then add to the heights, while melting and smoothing lower and level
 * them. Changes in height set the dirty flag, which tells the drawing code to make a new image.
 */
#include "Surface.h"

#include <algorithm>
#include <cmath>

namespace snihoviia {

Surface::Surface(uint32_t k) : key(k) {
    node.anchorPoint = {0, 0};
    node.hidden = true;
}

// The weights 0.55, 0.3 and 0.15 add up to 1, so s stays within ±1 and the result between 0.72 and
// 1. The key shifts the phases, giving a ledge the same shape each time.
double Surface::wave(int64_t c) const {
    const double x = static_cast<double>(c) * cw;
    const double k = static_cast<double>(key % 97);
    const double s = 0.55 * std::sin(k + 0.013 * x) + 0.3 * std::sin(1.7 * k + 0.031 * x) +
                     0.15 * std::sin(0.6 * k + 0.077 * x);
    return (s * 0.5 + 0.5) * 0.28 + 0.72;
}

void Surface::resample(int64_t count) {
    count = std::max<int64_t>(count, 0);
    std::vector<double> nh(static_cast<size_t>(count), 0.0);
    const auto m = static_cast<int64_t>(h.size());
    if (count > 0 && m > 0) {
        // Each new column copies the old one at the same relative place: going from 4 columns to 6
        // reads 0, 0, 1, 2, 2, 3.
        for (int64_t i = 0; i < count; ++i)
            nh[static_cast<size_t>(i)] = h[static_cast<size_t>(std::min(m * i / count, m - 1))];
    }
    h = std::move(nh);
    cap.assign(static_cast<size_t>(count), 0.0);
    n = count;
    dirty = true;
}

void Surface::windowProfile(const std::vector<bool>& open, bool atTop) {
    const auto count = static_cast<size_t>(n);
    cap.assign(count, 0.0);
    // Here all caps stay 0, and tryCatch() turns every flake away.
    if (atTop || open.size() != count) return;
    std::vector<int64_t> left(count), right(count);
    int64_t run = 0;
    // Counts open columns up to and including this one, from the last closed column or the ledge's
    // end; the second pass does so from the right.
    for (size_t c = 0; c < count; ++c) left[c] = run = open[c] ? run + 1 : 0;
    run = 0;
    for (size_t c = count; c-- > 0;) right[c] = run = open[c] ? run + 1 : 0;
    for (size_t c = 0; c < count; ++c) {
        const int64_t d = std::min(left[c], right[c]);
        if (d == 0) continue;
        // The distance runs from the column's centre to the nearer end of its open run. Up to 3
        // points the cap is 0, from 25 it is full, with a quarter-ellipse between: at 14 points e
        // and q are 0.5 and the factor is 0.87.
        const double e = ((static_cast<double>(d) - 0.5) * cw - 3) / 22;
        const double q = e < 0 ? 1 : 1 - std::min(1.0, e);
        cap[c] = maxH * wave(static_cast<int64_t>(c)) * std::sqrt(1 - q * q);
    }
}

void Surface::driftProfile() {
    cap.resize(static_cast<size_t>(n));
    for (int64_t c = 0; c < n; ++c) cap[static_cast<size_t>(c)] = maxH * wave(c);
}

double Surface::peak() const {
    double m = 0;
    for (double v : h) m = std::max(m, v);
    return m;
}

bool Surface::hasSnow() const {
    return std::any_of(h.begin(), h.end(), [](double v) { return v > 0; });
}

double depositAmount(double sizedB, double fs) {
    // At fs 1 a size of 1 gives 0.11, raised to 0.15; 2 gives 0.44; 3 gives 0.99, cut to 0.9.
    double a = sizedB * sizedB * 0.11;
    if (a < 0.15 * fs) return 0.15 * fs;
    return std::min(a, 0.9 * fs);
}

bool Surface::tryCatch(double x, double oldY, double newY, double deposit, SceneRandom& rng) {
    if (!(x >= x0 && x < x1) || n <= 0) return false;
    int64_t c = std::min<int64_t>(n - 1, static_cast<int64_t>(std::floor((x - x0) / cw)));
    if (c < 0) return false;
    auto H = [this](int64_t i) -> double& { return h[static_cast<size_t>(i)]; };
    if (cap[static_cast<size_t>(c)] <= 0) return false;
    const double top = y - H(c);
    // y grows downwards, so a flake lands when it starts at or above the snow's top and ends below
    // it.
    if (!(oldY <= top && top < newY)) return false;
    if (!walled && rng.unit() > catchP) return false;

    // Beyond a wall counts as too high to roll to, beyond an open end as lower than any snow.
    const double endValue = walled ? 1e9 : -1;
    // A flake on a slope that is too steep rolls to the lower neighbour, at most six columns. A
    // tie draws a random bit even when the flake then stays, which matters to runs replayed from a
    // seed.
    for (int moves = 0; moves < 6; ++moves) {
        const double lh = c > 0 ? H(c - 1) : endValue;
        const double rh = c + 1 < n ? H(c + 1) : endValue;
        const bool goLeft = rh > lh ? true : rh < lh ? false : rng.bit();
        if (H(c) - std::min(lh, rh) <= slope) break;
        c += goLeft ? -1 : 1;
        if (c < 0 || c >= n) return false; // rolled off the end
    }
    // A full column refuses the flake, which falls on.
    if (H(c) >= cap[static_cast<size_t>(c)] - 0.01) return false;

    auto add = [&](int64_t i, double amount) {
        if (i < 0 || i >= n) return;
        H(i) = std::min(H(i) + amount, cap[static_cast<size_t>(i)]);
    };
    add(c, deposit);
    add(c - 1, 0.7 * deposit);
    add(c + 1, 0.7 * deposit);
    add(c - 2, 0.35 * deposit);
    add(c + 2, 0.35 * deposit);
    dirty = true;
    return true;
}

void Surface::melt(double dt) {
    const double keep = std::max(1 - 3 * dt, 0.0);
    bool any = false;
    for (double& v : h) {
        if (v <= 0) continue;
        any = true;
        // Shrinking by a factor alone would never reach 0, so thin remains are cleared and
        // hasSnow() can turn false.
        v = v < 0.05 ? 0 : v * keep;
    }
    if (any) dirty = true;
}

void Surface::smooth() {
    if (n < 2) return;
    bool changed = false;
    // Keeps the left neighbour's height from before this pass, so the result does not lean to one
    // side.
    double prev = walled ? h[0] : 0; // old height of the column to the left
    const auto last = static_cast<size_t>(n - 1);
    for (size_t c = 0; c <= last; ++c) {
        const double q = h[c];
        const double right = c < last ? h[c + 1] : (walled ? q : 0);
        const double left = c == 0 ? (walled ? q : 0) : prev;
        // A lone column of 4 between bare ones becomes 2 and its neighbours 1, caps permitting.
        // Past an open end the height counts as 0, so snow thins there; at a wall the column's own
        // height is used.
        const double v = std::min((left + 2 * q + right) / 4, cap[c]);
        prev = q;
        if (v != q) {
            h[c] = v;
            changed = true;
        }
    }
    if (changed) dirty = true;
}

} // namespace snihoviia
