#pragma once

#include "sim/Scenario.h"

#include <cstdint>
#include <string>

namespace snihoviia::soak {

// What must hold of a scene after every step, whatever its windows and settings did.
// before() records the state a step starts from; after() returns the first rule the
// step broke, or nothing.
class SceneInvariants {
public:
    // How far a run went into the corners the rules speak of.
    struct Reach {
        int64_t maxFlakes = 0;
        int64_t maxDebris = 0;
        int64_t maxRegular = 0;
        size_t maxLedges = 0;
        int64_t keptOnZeroCapacity = 0; // checks that found snow on a column of capacity 0
        int64_t driftOverfull = 0;      // checks that found the drift over capacity
    };
    const Reach& reach() const { return reach_; }

    void before(const Scenario& sim);
    std::string after(const Scenario& sim);

    // The largest number of flakes a scene can ever hold: regular flakes are bounded
    // by the target count, debris is made only while fewer than 1600 flakes exist.
    static constexpr int64_t maxRegular = 2080;
    static constexpr int64_t debrisStop = 1600;

private:
    std::string flakes(const Scenario& sim) const;
    std::string ledges(const Scenario& sim, bool frameRan, bool smoothed) const;
    std::string ledge(const Surface& s, bool smoothed) const;
    std::string layers(const SnowScene& scene) const;

    mutable Reach reach_;
    int64_t regular_ = 0;
    int64_t total_ = 0;
    int64_t frames_ = 0;
    int64_t generation_ = 0;
    double W_ = 0;
    double H_ = 0;
    // The drift keeps its heights over a change of the scene's size; the new
    // capacities may be lower until the next smoothing pass brings them down.
    bool driftMayOverfill_ = false;
};

} // namespace snihoviia::soak
