#include "FirTile.h"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

namespace snihoviia {

namespace {

// Process-wide and never destroyed, so a garland still drawing while the program exits
// cannot meet a dead lock or cache.
std::mutex& tileLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Finished tiles by R(scale × 100). Only ever grows: two or three scales in practice.
std::map<long, QImage>& tiles() {
    static auto* cache = new std::map<long, QImage>;
    return *cache;
}

std::atomic<int> renders{0};

} // namespace

std::optional<QImage> cachedFirTile(double scale) {
    if (!(scale > 0 && scale < 1e6)) return std::nullopt;
    const long key = std::lround(scale * 100);
    // The tile is rendered while the lock is held so that threads asking for the same
    // missing tile wait for it instead of rendering it twice.
    std::lock_guard<std::mutex> hold(tileLock());
    if (auto it = tiles().find(key); it != tiles().end()) return it->second;
    ++renders;
    std::optional<QImage> tile = firTile(scale);
    if (tile) tiles().emplace(key, *tile);
    return tile;
}

int firTileRenders() {
    return renders.load();
}

} // namespace snihoviia
