#pragma once

#include "sim/Scenario.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>

namespace snihoviia::test {

// Settings for a scene that stays still: no snow, no garlands, nothing to poll.
inline void quietSettings(Settings& s) {
    s.setEnabled(false);
    s.setGarlands(false);
    s.setFir(false);
}

// A flake that neither sways nor drifts, at a given place.
inline Flake& stillFlake(SnowScene& scene, double x, double y, double z = 0.2) {
    Flake f;
    scene.configure(f, false);
    f.x = x;
    f.y = y;
    f.z = z;
    f.near = z > 0.42;
    f.amp = 0;
    f.vr = 0;
    scene.flakeLayer.addChild(f.node.get());
    scene.flakes.push_back(std::move(f));
    ++scene.regular;
    return scene.flakes.back();
}

// Gives the scene a new window list and steps until its ledges follow it; the
// tracker is woken so that this takes a frame or two, not the slow interval.
inline void syncWindows(Scenario& sim, std::vector<RawWindow> windows) {
    sim.setWindows(std::move(windows));
    sim.tracker.wake();
    const int64_t reads = sim.tracker.reads();
    for (int i = 0; i < 200; ++i) {
        sim.step();
        sim.wakeIfNeeded();
        if (sim.tracker.reads() > reads && sim.scene->trackerGen == sim.tracker.generation()) return;
    }
    ADD_FAILURE() << "the scene never followed the window list";
}

// Records the ledges handed to garland placement.
struct RecordingPlacer : GarlandPlacer {
    std::vector<uint32_t> keys;
    void placeGarland(SnowScene&, Surface& s) override { keys.push_back(s.key); }
};

inline double maxOf(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, x);
    return m;
}

} // namespace snihoviia::test
