#include "fireplace/FireSynth.h"
#include "fireplace/Fireplace.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace snihoviia;

// The self test's rendering: 20 s at 44.1 kHz in 512-frame blocks, default seed.
static void BM_SelfTestRender20s(benchmark::State& state) {
    const std::int64_t n = 20 * 44100;
    std::vector<float> l(n), r(n);
    for (auto _ : state) {
        FireSynth synth(44100);
        for (std::int64_t at = 0; at < n; at += 512)
            synth.render(l.data() + at, r.data() + at, std::min<std::int64_t>(512, n - at));
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(20.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SelfTestRender20s)->Unit(benchmark::kMillisecond);

// What the player waits for before the fire is first heard: 24.6 s rendered,
// crossfaded and encoded.
static void BM_MakeLoop24s(benchmark::State& state) {
    for (auto _ : state) {
        auto wav = Fireplace::makeLoop(24, 44100);
        benchmark::DoNotOptimize(wav.data());
    }
}
BENCHMARK(BM_MakeLoop24s)->Unit(benchmark::kMillisecond);

// The whole self test, statistics included, as "--fire-test" runs it.
static void BM_SelfTest20s(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Fireplace::selfTest(20, std::nullopt));
}
BENCHMARK(BM_SelfTest20s)->Unit(benchmark::kMillisecond);
