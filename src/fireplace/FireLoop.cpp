// Loop rendering and the self test: plain arithmetic, no audio device.
#include "FireSynth.h"
#include "FireWav.h"
#include "Fireplace.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>

namespace snihoviia {

namespace {

constexpr std::int64_t loopBlock = 1024; // frames per render call for the loop
constexpr std::int64_t testBlock = 512;  // and for the self test

// The last block may be shorter: 1,084,860 frames in blocks of 1024 make 1059 full ones and one of
// 444. The synth carries its state over, so the block size does not change the samples.
void renderBlocks(FireSynth& synth, float* left, float* right, std::int64_t total,
                  std::int64_t block) {
    for (std::int64_t at = 0; at < total; at += block)
        synth.render(left + at, right + at, std::min(block, total - at));
}

// Fixed-point with `decimals` digits and a full stop whatever the locale.
void appendFixed(std::string& out, double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so r.ptr marks the end of the text.
    out.append(buf, r.ptr);
}

} // namespace

std::vector<std::uint8_t> Fireplace::makeLoop(double seconds, double sampleRate) {
    const auto ms = std::chrono::duration<double, std::milli>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // Every loop sounds different; the lowest bit keeps the seed from being 0.
    return makeLoop(seconds, sampleRate, static_cast<std::uint64_t>(ms) | 1);
}

// Renders 0.6 s more than it returns and folds that tail into the head. At 24 s and 44100 Hz, n is
// 1,058,400 and x is 26,460. The loop should last at least 0.6 s, or it would end inside the
// crossfade.
std::vector<std::uint8_t> Fireplace::makeLoop(double seconds, double sampleRate,
                                              std::uint64_t seed) {
    const auto n = static_cast<std::int64_t>(seconds * sampleRate);
    const auto x = static_cast<std::int64_t>(0.6 * sampleRate); // crossfade, 0.6 s
    const std::int64_t total = n + x;
    FireSynth synth(sampleRate, seed);
    std::vector<float> left(static_cast<std::size_t>(total));
    std::vector<float> right(static_cast<std::size_t>(total));
    renderBlocks(synth, left.data(), right.data(), total, loopBlock);

    // The head starts as a copy of frame n, which follows frame n - 1 in the continuous
    // rendering, and fades into the loop's own beginning: no seam at the wrap.
    const auto xf = static_cast<float>(x);
    for (std::int64_t i = 0; i < x; ++i) {
        // t runs from 0 to just under 1, so frame x carries on with no jump. The two weights add
        // up to 1, which keeps the mix no louder than the louder of its two parts.
        const float t = static_cast<float>(i) / xf;
        left[i] = left[n + i] * (1 - t) + left[i] * t;
        right[i] = right[n + i] * (1 - t) + right[i] * t;
    }
    // Only the first n frames are written, as the tail now lives in the head.
    return encodeWav(left.data(), right.data(), n, sampleRate);
}

// Uses the default seed, so the sound and its levels repeat from run to run while the time varies.
// `seconds` must give at least one frame, because it and n are both divisors below.
std::string Fireplace::selfTest(double seconds, const std::optional<std::string>& wav) {
    const double rate = 44100;
    const auto n = static_cast<std::int64_t>(rate * seconds);
    FireSynth synth(rate);
    std::vector<float> left(static_cast<std::size_t>(n));
    std::vector<float> right(static_cast<std::size_t>(n));

    // The buffers are allocated before the clock starts and the file is written after it stops, so
    // the time covers rendering alone.
    const auto t0 = std::chrono::steady_clock::now();
    renderBlocks(synth, left.data(), right.data(), n, testBlock);
    const auto t1 = std::chrono::steady_clock::now();

    double sum = 0;
    float peak = 0;
    std::int64_t loud = 0;
    int bad = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const float l = left[i], r = right[i];
        // One NaN would spoil the whole sum, so such a frame is counted and skipped. `bad` counts
        // frames, not single samples.
        if (!std::isfinite(l) || !std::isfinite(r)) {
            ++bad;
            continue;
        }
        sum += l * l + r * r;
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
        // A frame counts once even when both channels pass 0.25, which is why the percentage
        // divides by n and not 2n.
        if (std::fabs(l) > 0.25f || std::fabs(r) > 0.25f) ++loud;
    }

    if (wav) {
        const auto bytes = encodeWav(left.data(), right.data(), n, rate);
        std::ofstream f(*wav, std::ios::binary | std::ios::trunc);
        if (f) f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Each frame added two squares, hence 2n. An rms of 0.1 gives -20 dBFS; the floor of 1e-9
    // keeps silence at -180 instead of minus infinity.
    const double rms = std::sqrt(sum / (2.0 * static_cast<double>(n)));
    const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double dbfs = 20 * std::log10(std::max(rms, 1e-9));
    const double cracklesPerSecond = static_cast<double>(synth.crackles()) / seconds;
    const double loudPercent = static_cast<double>(loud) / static_cast<double>(n) * 100;

    std::string line = "fire: ";
    appendFixed(line, seconds, 0);
    line += " s generated in ";
    appendFixed(line, ms, 0);
    line += " ms, rms=";
    appendFixed(line, rms, 3);
    line += " (";
    appendFixed(line, dbfs, 1);
    line += " dBFS), peak=";
    appendFixed(line, peak, 2);
    line += ", crackles/s=";
    appendFixed(line, cracklesPerSecond, 1);
    line += ", loud samples=";
    appendFixed(line, loudPercent, 2);
    line += "%, bad=" + std::to_string(bad);
    return line;
}

} // namespace snihoviia
