// The drawing side of one frame of the on-screen view on a busy 1920×1080 desktop
// at 30 frames per second: the backing-store way (whole image cleared, tree drawn)
// against clearing and redrawing only the tiles where something changed.
// Each iteration also steps the scene, as between two frames on screen.
#include "sprite/FrameDamage.h"
#include "sprite/SpriteRenderer.h"
#include "sim/Scenario.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace snihoviia;

namespace {

constexpr QSize screen(1920, 1080);

std::unique_ptr<Scenario> busyDesktop() {
    auto sim = std::make_unique<Scenario>(QSizeF(screen), 1.0, 42);
    sim->fps = 30;
    sim->setWindows(demoWindows(QSizeF(screen)));
    sim->run(600);
    sim->settle();
    sim->run(30);
    return sim;
}

void BM_WholeClear(benchmark::State& state) {
    auto sim = busyDesktop();
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        sim->step();
        frame.fill(Qt::transparent);
        drawTree(frame, *sim->scene, screen.height(), 1.0);
    }
    state.counters["sprites"] = static_cast<double>(sim->scene->flakes.size());
}

// Argument: tile side in pixels.
void BM_RedrawChanged(benchmark::State& state) {
    auto sim = busyDesktop();
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    frame.fill(0);
    FrameDamage damage(screen, static_cast<int>(state.range(0)), 1.0);
    std::vector<DrawOp> ops;
    double share = 0, rects = 0;
    std::chrono::duration<double, std::micro> collecting{}, redrawing{};
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        sim->step();
        const auto t0 = clock::now();
        ops.clear();
        collectDrawOps(*sim->scene, screen.height(), QTransform(), ops);
        const auto t1 = clock::now();
        rects += static_cast<double>(
            redrawChanged(frame, damage, ops).size());
        const auto t2 = clock::now();
        collecting += t1 - t0;
        redrawing += t2 - t1;
        share += damage.dirtyShare();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["dirtyShare"] = share / n;
    state.counters["rects"] = rects / n;
    state.counters["collectUs"] = collecting.count() / n;
    state.counters["redrawUs"] = redrawing.count() / n;
}

} // namespace

BENCHMARK(BM_WholeClear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawChanged)->Arg(8)->Arg(12)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
