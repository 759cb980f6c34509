// Drawing one whole frame of a busy scene (as a snapshot, or the view when most of
// it changed): clear, then the whole sprite tree, at pixel scale 1 and 2.
#include "sprite/SpriteRenderer.h"
#include "sim/Scenario.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace snihoviia;

namespace {

void BM_RenderFrame(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    Scenario sim({1920, 1080}, scale, 42);
    sim.setWindows(demoWindows({1920, 1080}));
    sim.run(600);
    sim.settle();
    sim.run(30);
    sim.scene->debugFill();
    QImage target(static_cast<int>(1920 * scale), static_cast<int>(1080 * scale),
                  QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        sim.step(); // flakes move, as between two frames on screen
        target.fill(Qt::transparent);
        drawTree(target, *sim.scene, 1080, scale);
    }
    state.counters["flakes"] = static_cast<double>(sim.scene->flakes.size());
}

} // namespace

BENCHMARK(BM_RenderFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
