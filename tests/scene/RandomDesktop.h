#pragma once

#include "windows/WinInfo.h"

#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace snihoviia::soak {

// A desktop whose windows change at random, front-most first: ordinary moves,
// resizes and restacking mixed with everything a window source could plausibly or
// implausibly report (reused and duplicate numbers, empty or negative sizes, huge,
// far-away and non-finite frames, other layers, our own windows, invisible ones).
class RandomDesktop {
public:
    // Windows gather on the screen at `origin` (desktop points) of the given size.
    RandomDesktop(uint64_t seed, QSizeF screen, QPointF origin, int32_t ownPid);

    // One random change of the list; returns what it did, for failure messages.
    std::string mutate();
    const std::vector<RawWindow>& windows() const { return windows_; }

    std::mt19937_64& rng() { return rng_; }
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return uniform(0, 1) < p; }

private:
    RawWindow ordinary(uint32_t id);
    QRectF oddFrame();
    uint32_t freshId() { return nextId_++; }
    uint32_t someId();
    size_t someIndex() { return static_cast<size_t>(pick(static_cast<int>(windows_.size()))); }

    std::mt19937_64 rng_;
    QSizeF screen_;
    QPointF origin_;
    int32_t ownPid_;
    uint32_t nextId_ = 1;
    std::vector<RawWindow> windows_;
    std::vector<uint32_t> closed_; // numbers that may come back
};

} // namespace snihoviia::soak
