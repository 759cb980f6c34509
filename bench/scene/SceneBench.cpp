// Costs of the snow scene's frame work, on the same scenario the tests use.
#include "sim/Scenario.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace snihoviia;

namespace {

std::vector<RawWindow> gridWindows(int count, double w, double h) {
    std::vector<RawWindow> out;
    for (int i = 0; i < count; ++i) {
        const int col = i % 4, row = (i / 4) % 3;
        out.push_back(ScriptedWindowSource::window(100 + i, 40 + col * w / 4.2 + (i / 12) * 7,
                                                   60 + row * h / 3.3 + (i / 12) * 5, w / 4.6,
                                                   h / 4));
    }
    return out;
}

// One frame of a 1920 × 1080 scene at density 100 whose ledges are catching snow.
void snowFrame(benchmark::State& state, int windows) {
    Scenario sim({1920, 1080}, 1, 42);
    sim.settings.setRate(100);
    sim.setWindows(gridWindows(windows, 1920, 1080));
    sim.run(600); // filled, piles growing
    sim.settle();
    // The frame alone: the view's step, without the event processing Scenario::step adds.
    for (auto _ : state) {
        sim.t += 1.0 / 60;
        sim.source.clock = sim.t;
        sim.view.step(sim.t);
    }
    state.counters["flakes"] = static_cast<double>(sim.scene->flakes.size());
    state.counters["ledges"] = static_cast<double>(sim.scene->surfaces.size());
}

void BM_UpdateDriftOnly(benchmark::State& state) { snowFrame(state, 0); }
void BM_UpdateTwelveLedges(benchmark::State& state) { snowFrame(state, 12); }

// Rebuilding the ledges of 40 listed windows, with every window moving each time.
void BM_SyncFortyWindows(benchmark::State& state) {
    Scenario sim({1920, 1080}, 1, 42);
    auto a = gridWindows(40, 1920, 1080);
    auto b = a;
    for (auto& w : b) w.bounds = w.bounds->translated(0.25, 0);
    sim.setWindows(a);
    sim.run(60);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        sim.source.list = flip ? a : b;
        flip = !flip;
        sim.tracker.wake();
        sim.tracker.poll(sim.t + 1);
        state.ResumeTiming();
        sim.scene->syncSurfaces();
    }
    state.counters["ledges"] = static_cast<double>(sim.scene->surfaces.size());
}

void BM_RedrawFullLedge(benchmark::State& state) {
    Scenario sim({1920, 1080}, 2, 42, 0, [](Settings& s) { s.setEnabled(false); });
    sim.setWindows({ScriptedWindowSource::window(5, 200, 300, 1000, 400)});
    sim.run(30);
    Surface& s = *sim.scene->surfById.at(5);
    for (auto _ : state) {
        s.h = s.cap;
        s.dirty = true;
        sim.scene->redrawPiles();
    }
}

} // namespace

BENCHMARK(BM_UpdateDriftOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateTwelveLedges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncFortyWindows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawFullLedge)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // garland drawings come back through its event queue
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
