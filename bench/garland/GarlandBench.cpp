// Drawing costs of one garland for a 1440-point window at scale 2, and of one fir tile.
#include "garland/FirTile.h"
#include "garland/GarlandArt.h"

#include <benchmark/benchmark.h>

using namespace snihoviia;

namespace {

void drawGarland(benchmark::State& state, bool lights, bool fir) {
    cachedFirTile(2); // the tile is rendered once per process; garlands only stretch it
    for (auto _ : state) {
        auto img = GarlandArt::image(1440, {{0, 1440}}, 5, lights, fir, 2);
        benchmark::DoNotOptimize(img);
    }
}

void BM_GarlandLights(benchmark::State& state) {
    drawGarland(state, true, false);
}
void BM_GarlandFir(benchmark::State& state) {
    drawGarland(state, false, true);
}
void BM_GarlandBoth(benchmark::State& state) {
    drawGarland(state, true, true);
}

void BM_FirTile(benchmark::State& state) {
    for (auto _ : state) {
        auto tile = firTile(2);
        benchmark::DoNotOptimize(tile);
    }
}

} // namespace

BENCHMARK(BM_GarlandLights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarlandFir)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarlandBoth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirTile)->Unit(benchmark::kMillisecond);
