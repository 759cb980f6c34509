/*
 * Tests the fire generator sample by sample: its random draws, its mixing of 16 voices, the timing
 * of crackles and the final clipper. Exactness is judged on float bits, against a separate model
 * run as a Python script and between renderings cut into different block sizes. A synth carries
 * its state from one render call to the next, so the helpers continue a stream rather than restart
 * it. Observer uses this to render one frame at a time and works out from the state before and
 * after which voice was started.
 */
#include "fireplace/FireSynth.h"
#include "fireplace/FireRandom.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

using namespace snihoviia;

namespace {

// Both channels have the same length; sameBits() relies on it.
struct Stereo {
    std::vector<float> l, r;
};

// Continues from the synth's current state and returns just the new frames. The last block is cut
// to what is left: 132377 frames in blocks of 512 end with one of 281. block must be positive, or
// the loop would not advance.
Stereo renderInBlocks(FireSynth& s, std::int64_t frames, std::int64_t block) {
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::int64_t at = 0; at < frames; at += block)
        s.render(out.l.data() + at, out.r.data() + at, std::min(block, frames - at));
    return out;
}

// Stricter than comparing floats: 0.0 and -0.0 count as different, while NaNs with equal bits
// count as the same.
bool sameBits(const Stereo& a, const Stereo& b) {
    return a.l.size() == b.l.size() &&
           std::memcmp(a.l.data(), b.l.data(), a.l.size() * sizeof(float)) == 0 &&
           std::memcmp(a.r.data(), b.r.data(), a.r.size() * sizeof(float)) == 0;
}

// What the model writes to its file, in this order: 16 raw draws, the interleaved frames and an
// 8-byte crackle count.
struct Reference {
    std::vector<std::uint32_t> draws;
    Stereo frames;
    std::int64_t crackles = -1;
};

// Runs the float32 model kept beside the tests.
Reference runReference(std::int64_t frames, std::uint64_t seed, double rate) {
    QTemporaryDir dir;
    const QString out = dir.filePath("ref.bin");
    QProcess p;
    // The seed goes over in hexadecimal, and the rate with 17 significant digits, enough for a
    // double to be read back unchanged.
    p.start(QStringLiteral(REFERENCE_PYTHON),
            {QStringLiteral(REFERENCE_SCRIPT), QString::number(frames), out,
             QStringLiteral("0x") + QString::number(seed, 16), QString::number(rate, 'g', 17)});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    Reference ref;
    // The values are read in the machine's own byte order, and before the function returns, as the
    // temporary directory goes with it. For 40000 frames the layout takes 64 + 320000 + 8 bytes.
    std::ifstream f(out.toStdString(), std::ios::binary);
    ref.draws.resize(16);
    f.read(reinterpret_cast<char*>(ref.draws.data()), 16 * 4);
    std::vector<float> inter(2 * frames);
    f.read(reinterpret_cast<char*>(inter.data()), std::streamsize(inter.size() * 4));
    f.read(reinterpret_cast<char*>(&ref.crackles), 8);
    // A file that is too short leaves the stream failed; reading exactly up to its end does not.
    EXPECT_TRUE(f.good());
    for (std::int64_t i = 0; i < frames; ++i) {
        ref.frames.l.push_back(inter[2 * i]);
        ref.frames.r.push_back(inter[2 * i + 1]);
    }
    return ref;
}

// Frame-by-frame rendering, exposing what changed in each frame.
struct Observer {
    explicit Observer(std::uint64_t seed = FireSynth::defaultSeed) : synth(44100, seed) {}

    // Renders one frame; returns the index of the voice that was (re)started, or -1.
    int step() {
        // The state is copied before rendering, because a start overwrites the voice's old
        // amplitude and decay, which are needed to tell what changed.
        Voice before[16];
        for (int v = 0; v < 16; ++v)
            before[v] = synth.voice(v);
        prevCrackles = synth.crackles();
        prevBurstLeft = synth.burstLeft();
        prevNext = synth.nextCrackle();
        float l, r;
        // One frame per call, so that a change belongs to a known frame and two starts cannot hide
        // each other.
        synth.render(&l, &r, 1);
        ++frame;
        quietestBefore = 0;
        // The strict comparison keeps the lowest index among equal amplitudes, the choice expected
        // of the synth.
        for (int v = 1; v < 16; ++v)
            if (before[v].amp < before[quietestBefore].amp) quietestBefore = v;
        int started = -1;
        for (int v = 0; v < 16; ++v) {
            const Voice& b = before[v];
            // A voice left alone is multiplied by its decay while above 0.0004 and otherwise stays
            // as it is: 0.5 with a decay of 0.5 must become 0.25. Any other amplitude, or a new
            // decay, means the voice was started. The product has to round just as the synth's
            // does, or untouched voices would look started.
            const float untouched = b.amp > 0.0004f ? b.amp * b.decay : b.amp;
            if (synth.voice(v).amp != untouched || synth.voice(v).decay != b.decay) {
                EXPECT_EQ(started, -1) << "two voices started in frame " << frame;
                started = v;
            }
        }
        return started;
    }
    // Meaningful after step(). The countdown normally drops by one per frame, say from 500 to 499;
    // any other value means that a crackle started and set a new gap.
    bool crackleStarted() const { return synth.nextCrackle() != prevNext - 1; }

    FireSynth synth;
    std::int64_t frame = 0; // frames rendered
    // The synth's counters as they stood before the latest step.
    std::int64_t prevCrackles = 0, prevBurstLeft = 0, prevNext = 0;
    int quietestBefore = 0;
};

} // namespace

TEST(FireSynth, GeneratorIsXorshift64StarReducedTo24Bits) {
    // State 1 after one step: 1 ^ 1<<25 ^ (that)>>27, times the multiplier, top 24 bits.
    std::uint64_t x = 1;
    // For state 1 a right shift by 12 gives 0 and is left out, and 0x2000001 >> 27 is 0 as well,
    // so the new state is 0x2000001. The multiplier affects the returned draw but not the stored
    // state, as the next two checks show.
    const std::uint64_t expected = ((1ULL ^ (1ULL << 25)) ^ ((1ULL ^ (1ULL << 25)) >> 27));
    EXPECT_EQ(fireDraw24(x), static_cast<std::uint32_t>((expected * 0x2545F4914F6CDD1DULL) >> 40));
    EXPECT_EQ(x, expected);
    // Zero is a fixed point of the generator: shifts and XORs cannot leave it, so the draws stay
    // 0.
    std::uint64_t zero = 0;
    EXPECT_EQ(fireDrawUnit(zero), 0.0f);
    EXPECT_EQ(zero, 0u);
}

// The float32 model and the C++ agree bit for bit, draws and samples, for the default
// seed and for another seed at another rate.
TEST(FireSynth, MatchesTheFloat32Reference) {
    struct Case {
        const char* name;
        std::uint64_t seed;
        double rate;
        std::int64_t frames;
    };
    for (const Case c : {Case{"default seed", FireSynth::defaultSeed, 44100, 40000},
                         Case{"clock-like seed at 48 kHz", 0x0000018C7A3B2F41ULL, 48000, 20000}}) {
        SCOPED_TRACE(c.name);
        const Reference ref = runReference(c.frames, c.seed, c.rate);
        // The draws are checked on a copy of the seed, so the synth below still starts from the
        // first draw.
        std::uint64_t x = c.seed;
        for (std::uint32_t d : ref.draws)
            EXPECT_EQ(fireDraw24(x), d);

        FireSynth synth(c.rate, c.seed);
        const Stereo mine = renderInBlocks(synth, c.frames, c.frames);
        ASSERT_EQ(ref.frames.l.size(), mine.l.size());
        for (std::int64_t i = 0; i < c.frames; ++i) {
            // Compared as bits, so even a difference in the last place or in the sign of zero
            // fails.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(mine.l[i]),
                      std::bit_cast<std::uint32_t>(ref.frames.l[i]))
                << "left, frame " << i << ": " << mine.l[i] << " vs " << ref.frames.l[i];
            ASSERT_EQ(std::bit_cast<std::uint32_t>(mine.r[i]),
                      std::bit_cast<std::uint32_t>(ref.frames.r[i]))
                << "right, frame " << i;
        }
        EXPECT_EQ(synth.crackles(), ref.crackles);
        EXPECT_GE(ref.crackles, 3) << "the compared stretch should hold several crackles";
    }
}

TEST(FireSynth, BlockSizesDoNotChangeTheSamples) {
    // Not a multiple of 512 or 1024, so both of those runs end with a shorter block.
    const std::int64_t frames = 3 * 44100 + 77;
    FireSynth whole(44100), by512(44100), by1024(44100), odd(44100);
    const Stereo a = renderInBlocks(whole, frames, frames);
    EXPECT_TRUE(sameBits(a, renderInBlocks(by512, frames, 512)));
    EXPECT_TRUE(sameBits(a, renderInBlocks(by1024, frames, 1024)));
    EXPECT_TRUE(sameBits(a, renderInBlocks(odd, frames, 1)));
    EXPECT_EQ(whole.crackles(), by512.crackles());
    // Equal generator states at the end show that both runs made their draws in step, even where a
    // draw might not be heard.
    EXPECT_EQ(whole.seed(), odd.seed());
}

TEST(FireSynth, RenderingNothingChangesNothing) {
    FireSynth s(44100);
    // 5000 frames lie past the first crackle at frame 2000, so there are used voices and a running
    // countdown to disturb.
    renderInBlocks(s, 5000, 5000);
    const auto seed = s.seed();
    const auto next = s.nextCrackle();
    const auto crackles = s.crackles();
    std::vector<Voice> voices;
    for (int v = 0; v < 16; ++v)
        voices.push_back(s.voice(v));
    // 42 is far outside the synth's output range, so a write of even one sample would be seen.
    float l = 42, r = 42;
    s.render(&l, &r, 0);
    EXPECT_EQ(l, 42);
    EXPECT_EQ(r, 42);
    EXPECT_EQ(s.seed(), seed);
    EXPECT_EQ(s.nextCrackle(), next);
    EXPECT_EQ(s.crackles(), crackles);
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(std::memcmp(&voices[v], &s.voice(v), sizeof(Voice)), 0);
    // …and the stream continues exactly as if the empty call had not happened.
    FireSynth t(44100);
    renderInBlocks(t, 5000, 5000);
    EXPECT_TRUE(sameBits(renderInBlocks(s, 3000, 3000), renderInBlocks(t, 3000, 3000)));
}

TEST(FireSynth, FirstCrackleStartsAtFrame2000) {
    FireSynth s(44100);
    // Counting from 1, the crackle belongs to frame 2000. Splitting the rendering just before it
    // also checks that the countdown survives from call to call.
    renderInBlocks(s, 1999, 512);
    EXPECT_EQ(s.crackles(), 0);
    renderInBlocks(s, 1, 1);
    EXPECT_EQ(s.crackles(), 1);
}

TEST(FireSynth, EverySampleStaysWithinNinetyPercent) {
    const std::uint64_t seeds[] = {FireSynth::defaultSeed, 0x1, 0xFFFFFFFFFFFFFFFF, 0x18C7A3B2F41};
    for (std::uint64_t seed : seeds) {
        FireSynth s(44100, seed);
        const Stereo out = renderInBlocks(s, 30 * 44100, 1024);
        float peak = 0;
        for (std::size_t i = 0; i < out.l.size(); ++i) {
            // Checked separately because the maximum below could pass over a NaN: comparisons with
            // it are false.
            ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i]));
            peak = std::max({peak, std::fabs(out.l[i]), std::fabs(out.r[i])});
        }
        EXPECT_LE(peak, 0.9f) << "seed " << seed;
    }
}

TEST(FireSynth, SoftClipperSaturatesAtExactlyNinetyPercent) {
    const float inf = INFINITY;
    // Inputs from 1 up, infinity included, are held at 0.9, and likewise below -1. The entry for
    // 0.5 spells out the curve between them, (1.5 - 0.5 * c * c) * c * 0.9, which gives 0.61875
    // and reaches 0.9 at c = 1.
    const std::map<float, float> cases{
        {1.0f, 0.9f},   {1.5f, 0.9f},
        {inf, 0.9f},    {-1.0f, -0.9f},
        {-7.0f, -0.9f}, {-inf, -0.9f},
        {0.0f, 0.0f},   {0.5f, (1.5f - 0.5f * 0.5f * 0.5f) * 0.5f * 0.9f},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(fireSoftClip(in), out) << "input " << in;
    // Rounding makes the curve jitter by an ulp near the top; it must still never pass
    // the bound. Every float in [0.5, 1] (the clipper is odd, so this covers -1 too).
    for (float c = 0.5f; c <= 1.0f; c = std::nextafter(c, 2.0f)) {
        ASSERT_LE(fireSoftClip(c), 0.9f) << c;
        ASSERT_GE(fireSoftClip(-c), -0.9f) << c;
    }
}

// Every start takes the voice with the smallest amplitude, the lowest index among
// equals; sizzle ticks leave the crackle count alone, crackles add exactly one.
TEST(FireSynth, StartsTakeTheQuietestVoiceAndOnlyCracklesCount) {
    Observer o;
    int starts = 0, ticks = 0, crackles = 0, tiesAtZero = 0;
    while (o.frame < 10 * 44100) {
        const int v = o.step();
        // The two signs of a crackle must agree: a countdown that was set anew and a count that
        // rose by one. A started voice without either is a sizzle tick.
        const std::int64_t added = o.synth.crackles() - o.prevCrackles;
        if (o.crackleStarted()) {
            ASSERT_EQ(added, 1) << "frame " << o.frame;
            ++crackles;
        } else {
            ASSERT_EQ(added, 0) << "frame " << o.frame;
            if (v >= 0) ++ticks;
        }
        if (v < 0) continue;
        ++starts;
        ASSERT_EQ(v, o.quietestBefore) << "frame " << o.frame;
        // Among the first 16 starts, an index above 0 shows the search moving on to voices still
        // unused instead of taking voice 0 again.
        if (v > 0 && starts <= 16) ++tiesAtZero;
    }
    EXPECT_EQ(o.synth.crackles(), crackles);
    EXPECT_GT(ticks, 10 * 9) << "at least 9 ticks a second";
    EXPECT_GT(crackles, 10 * 5);
    EXPECT_GT(tiesAtZero, 5) << "the first starts meet untouched voices of equal amplitude";
}

// A burst decided at one crackle plays out after the following long gap: its extra
// crackles come at 8 to 78 ms spacing, one more than the count decided.
TEST(FireSynth, BurstsFollowTheLongGapAtShortSpacing) {
    Observer o;
    // At 44.1 frames per millisecond, 8 ms is 352.8, 78 ms is 3439.8 and 30 ms is 1323 frames,
    // with fractions dropped.
    const std::int64_t shortMin = 352, shortMax = 3439, longMin = 1323; // frames at 44.1 kHz
    // -1 stands for no crackle yet; the first one has no earlier gap to be checked against.
    std::int64_t lastCrackle = -1, expectedGap = -1, pendingShort = 0;
    std::map<std::int64_t, int> burstSizes;
    while (o.frame < 120 * 44100) {
        o.step();
        if (!o.crackleStarted()) continue;
        const std::int64_t gap = o.frame - lastCrackle;
        if (lastCrackle >= 0) {
            ASSERT_EQ(gap, expectedGap);
        }
        // Right after a crackle the countdown holds the full distance to the next one, so it
        // serves as the gap expected there.
        const std::int64_t next = o.synth.nextCrackle();
        // With 2 decided, the long gap is followed by a crackle taking the count to 1, a short
        // gap, a crackle taking it to 0 and another short gap. The crackle after that makes the
        // next decision, so three stand close together.
        if (o.prevBurstLeft > 0) { // a burst crackle: short gap follows
            ASSERT_EQ(o.synth.burstLeft(), o.prevBurstLeft - 1);
            ASSERT_GE(next, shortMin);
            ASSERT_LE(next, shortMax);
        } else { // a decision: long gap follows, the burst plays after it
            if (lastCrackle >= 0) {
                ASSERT_EQ(pendingShort, 0);
            }
            ASSERT_GE(next, longMin);
            pendingShort = o.synth.burstLeft();
            ASSERT_LE(pendingShort, 4);
            if (pendingShort > 0) ++burstSizes[pendingShort];
        }
        // Uses the count from before the crackle, so a burst size decided in this same pass is not
        // reduced yet. It must be back at 0 by the next decision.
        if (o.prevBurstLeft > 0) --pendingShort;
        lastCrackle = o.frame;
        expectedGap = next;
    }
    EXPECT_EQ(burstSizes.size(), 4u) << "bursts of 1, 2, 3 and 4 extra crackles all occur";
}
