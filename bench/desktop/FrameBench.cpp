// The drawing side of one frame of the on-screen view on a busy 1920×1080 desktop
// at 30 frames per second: the backing-store way (whole image cleared, tree drawn)
// against clearing only what was drawn last frame and finding the tiles to send.
// Each iteration also steps the scene, as between two frames on screen.
#include "overlay/FrameDamage.h"
#include "overlay/SpriteRenderer.h"
#include "sim/Scenario.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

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

void clearRects(QImage& img, const std::vector<QRect>& rects) {
    for (const QRect& area : rects) {
        const QRect r = area.intersected(img.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memset(img.scanLine(y) + 4 * r.left(), 0, size_t(r.width()) * 4);
    }
}

void BM_WholeClear(benchmark::State& state) {
    auto sim = busyDesktop();
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        sim->step();
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        renderTree(p, *sim->scene, screen.height());
    }
    state.counters["sprites"] = static_cast<double>(sim->scene->flakes.size());
}

// Argument: tile side in pixels.
void BM_ClearDrawnAndDamage(benchmark::State& state) {
    auto sim = busyDesktop();
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    frame.fill(0);
    FrameDamage damage(screen, static_cast<int>(state.range(0)), 1.0);
    std::vector<QRect> drawn, drawing;
    double share = 0, rects = 0;
    std::chrono::duration<double, std::micro> clearing{}, drawingTime{}, finding{};
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        sim->step();
        const auto t0 = clock::now();
        clearRects(frame, drawn);
        drawing.clear();
        const auto t1 = clock::now();
        {
            QPainter p(&frame);
            renderTree(p, *sim->scene, screen.height(), &drawing);
        }
        const auto t2 = clock::now();
        rects += static_cast<double>(damage.update(drawing, frame).size());
        const auto t3 = clock::now();
        clearing += t1 - t0;
        drawingTime += t2 - t1;
        finding += t3 - t2;
        share += damage.dirtyShare();
        std::swap(drawn, drawing);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["dirtyShare"] = share / n;
    state.counters["rects"] = rects / n;
    state.counters["clearUs"] = clearing.count() / n;
    state.counters["drawUs"] = drawingTime.count() / n;
    state.counters["damageUs"] = finding.count() / n;
}

} // namespace

BENCHMARK(BM_WholeClear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearDrawnAndDamage)->Arg(8)->Arg(12)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
