/*
 * Holds the fixed table that pairs each output file name with its paint function, in painting
 * order.
 */
#include "Scenes.h"

namespace art {

// The function-local static is built on the first call, so callers may keep the returned reference
// for the whole run.
const std::vector<Scene>& scenes() {
    static const std::vector<Scene> list{
        {"village.jpg", paintVillage}, {"forest.jpg", paintForest}, {"baubles.jpg", paintBaubles},
        {"aurora.jpg", paintAurora},   {"candle.jpg", paintCandle}, {"dawn.jpg", paintDawn},
    };
    return list;
}

} // namespace art
