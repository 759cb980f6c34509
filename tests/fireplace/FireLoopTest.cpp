/*
 * Checks the fire loop as WAV bytes, from header fields and sample rounding to the program's
 * --fire-test switch. Loops are decoded and compared with what FireSynth renders from the same
 * seed, so expected samples are computed here rather than stored; the 20 s file is pinned by a
 * hash instead. The byte readers do no bounds checks, so the size is asserted before fields are
 * read. The switch is tested by running the program as a child process in a temporary directory.
 */
#include "fireplace/FireSynth.h"
#include "fireplace/FireDiagnostic.h"
#include "fireplace/FireWav.h"
#include "fireplace/Fireplace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace snihoviia;

namespace {

// Little-endian: bytes 80 99 40 00 give 0x409980, which is 4233600. The top byte is made unsigned
// before its shift, since as an int a value of 0x80 or more would reach the sign bit. The caller
// must make sure that at + 3 lies inside the vector.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}
std::string text(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    return std::string(b.begin() + at, b.begin() + at + n);
}

std::uint64_t fnv1a(const QByteArray& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // The byte is made unsigned before the XOR: where char is signed, 0xFF would otherwise widen
    // to all ones and flip the upper bits of h as well. The multiplication wraps modulo 2^64, as
    // the hash expects.
    for (char c : bytes)
        h = (h ^ std::uint8_t(c)) * 0x100000001b3ULL;
    return h;
}

struct Cli {
    int exitCode;
    QString out;
};

// Blocks until the program ends, for at most 60 s; relative paths in args resolve against cwd. A
// timeout or crash is recorded as a failure without leaving the test, so the caller still gets a
// result to compare. Standard error is not part of it.
Cli runCli(const QStringList& args, const QString& cwd) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(FIRE_TEST_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

// Beyond the layout this bounds some values: the level must be negative, the peak below 1 and the
// bad count zero.
const QRegularExpression lineFormat(
    "^fire: 20 s generated in \\d+ ms, rms=\\d\\.\\d{3} \\(-\\d+\\.\\d dBFS\\), peak=0\\.\\d\\d, "
    "crackles/s=\\d+\\.\\d, loud samples=\\d+\\.\\d\\d%, bad=0\\n$");

} // namespace

TEST(FireLoop, TwentyFourSecondLoopHasTheCanonicalHeader) {
    const auto wav = Fireplace::makeLoop(24);
    // 24 s at 44100 Hz are 1058400 frames of 4 bytes, so 4233600 bytes of data; the 44-byte header
    // brings the file to 4233644. The size field at offset 4 leaves out the first 8 bytes, hence
    // 4233636.
    ASSERT_EQ(wav.size(), 4233644u);
    EXPECT_EQ(text(wav, 0, 4), "RIFF");
    EXPECT_EQ(u32(wav, 4), 4233636u);
    EXPECT_EQ(text(wav, 8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1u);
    EXPECT_EQ(u16(wav, 22), 2u);
    EXPECT_EQ(u32(wav, 24), 44100u);
    EXPECT_EQ(u32(wav, 28), 176400u);
    EXPECT_EQ(u16(wav, 32), 4u);
    EXPECT_EQ(u16(wav, 34), 16u);
    EXPECT_EQ(text(wav, 36, 4), "data");
    EXPECT_EQ(u32(wav, 40), 4233600u);
    const auto pcm = decodeWav(wav);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->frames(), 1058400);
}

TEST(FireLoop, LoopsFromTheClockDiffer) {
    const auto a = Fireplace::makeLoop(0.5);
    std::vector<std::uint8_t> b;
    // Two calls in quick succession may start from the same clock value, so b is rendered again
    // until it differs from a, at most 50 times. The empty check forces the first rendering.
    for (int i = 0; i < 50 && (b.empty() || b == a); ++i)
        b = Fireplace::makeLoop(0.5);
    EXPECT_NE(a, b);
}

// The head is crossfaded from frame n onwards of the continuous rendering, so the
// wrap from frame n - 1 to frame 0 is the rendering's own step from n - 1 to n.
TEST(FireLoop, HeadContinuesFromTheTail) {
    const double rate = 44100;
    const std::uint64_t seed = 0x18C7A3B2F41ULL;
    // n is the loop's 88200 frames and x the crossfade, 0.6 s at 44100 Hz. The reference below
    // needs n + x frames, because the head blends in what follows the loop's end.
    const std::int64_t n = 2 * 44100, x = 26460;
    const auto pcm = decodeWav(Fireplace::makeLoop(2, rate, seed));
    ASSERT_TRUE(pcm);
    ASSERT_EQ(pcm->frames(), n);

    FireSynth synth(rate, seed);
    std::vector<float> l(n + x), r(n + x);
    synth.render(l.data(), r.data(), n + x);
    const auto frame = [&](std::int64_t i) {
        return std::pair(pcm->samples[2 * i], pcm->samples[2 * i + 1]);
    };
    EXPECT_EQ(frame(0), std::pair(wavSample(l[n]), wavSample(r[n])));
    // Past the crossfade the loop is the plain rendering. The assertion stops at the first wrong
    // frame instead of reporting tens of thousands.
    for (std::int64_t i = x; i < n; ++i)
        ASSERT_EQ(frame(i), std::pair(wavSample(l[i]), wavSample(r[i]))) << "frame " << i;
    for (std::int64_t i : {std::int64_t(1), x / 2, x - 1}) {
        // The rendering past the end fades out while the head fades in: at i = 13230, t is 0.5 and
        // the frame is the mean of l[101430] and l[13230]. The blend is done in float, since the
        // rounded samples must match exactly.
        const float t = float(i) / float(x);
        EXPECT_EQ(frame(i).first, wavSample(l[n + i] * (1 - t) + l[i] * t)) << "frame " << i;
    }
}

TEST(FireLoop, NoCrossfadeWhenItRoundsToNoFrames) {
    // At 1 Hz, 0.6 s is no frame: the loop is the plain rendering.
    const auto pcm = decodeWav(Fireplace::makeLoop(40, 1, 77));
    ASSERT_TRUE(pcm);
    ASSERT_EQ(pcm->frames(), 40);
    FireSynth synth(1, 77);
    std::vector<float> l(40), r(40);
    synth.render(l.data(), r.data(), 40);
    // Frame 0 is compared with the rendering's own frame 0 here, not with frame n as in a
    // crossfaded loop.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(pcm->samples[2 * i], wavSample(l[i]));
        EXPECT_EQ(pcm->samples[2 * i + 1], wavSample(r[i]));
    }
}

TEST(FireWav, SampleConversion) {
    struct Case {
        const char* name;
        float in;
        std::int16_t out;
    };
    // Samples are clamped, scaled by 32767 and cut towards zero: 0.5 gives 16383.5 and so 16383,
    // and -0.5 gives -16383. The range is symmetric, so -32768 does not occur, and a NaN comes out
    // as full scale.
    const Case cases[] = {
        {"full scale", 1.0f, 32767},
        {"beyond full scale", 1.5f, 32767},
        {"infinity", INFINITY, 32767},
        {"not a number", NAN, 32767},
        {"negative full scale", -1.0f, -32767},
        {"beyond negative", -3.0f, -32767},
        {"negative infinity", -INFINITY, -32767},
        {"half", 0.5f, 16383},
        {"negative half", -0.5f, -16383},
        {"silence", 0.0f, 0},
        {"below one step", 1.0f / 40000, 0},
        {"just under full", 0.99999994f, 32766},
    };
    std::vector<float> left, right;
    for (const Case& c : cases) {
        EXPECT_EQ(wavSample(c.in), c.out) << c.name;
        left.push_back(c.in);
        // The right channel is the negated left, so swapped channels would show up in the
        // comparison below.
        right.push_back(-c.in);
    }
    // Interleaved left, right, little-endian, after the 44-byte header.
    const auto wav = encodeWav(left.data(), right.data(), std::ssize(left), 22050.9);
    ASSERT_EQ(wav.size(), 44 + 4 * left.size());
    // The rate is truncated before the byte rate is derived from it: 22050 * 4 is 88200, while
    // 22050.9 * 4 would give 88203.
    EXPECT_EQ(u32(wav, 24), 22050u);
    EXPECT_EQ(u32(wav, 28), 88200u);
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_EQ(std::int16_t(u16(wav, 44 + 4 * i)), wavSample(left[i])) << cases[i].name;
        EXPECT_EQ(std::int16_t(u16(wav, 46 + 4 * i)), wavSample(right[i])) << cases[i].name;
    }
}

TEST(FireWav, DecoderRefusesWhatItCannotPlay) {
    const float one[] = {0.25f};
    // One frame, 48 bytes. It has to decode, or the refusals below would prove nothing about the
    // single byte changed in each.
    const auto good = encodeWav(one, one, 1, 44100);
    ASSERT_TRUE(decodeWav(good));
    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    };
    // The last case sets the second byte of the data length, turning 4 into 0x1004, or 4100 bytes,
    // where 4 are present.
    for (const Case c : {Case{"not RIFF", 0, 'X'}, Case{"mono", 22, 1}, Case{"8-bit", 34, 8},
                         Case{"float format", 20, 3}, Case{"no data tag", 36, 'D'},
                         Case{"data longer than the file", 41, 0x10}}) {
        auto bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(decodeWav(bad)) << c.name;
    }
    EXPECT_FALSE(decodeWav(std::vector<std::uint8_t>(good.begin(), good.begin() + 44)))
        << "no frames";
    EXPECT_FALSE(decodeWav({})) << "empty";
}

TEST(FireSelfTest, RepeatsItsStatisticsExceptTheTime) {
    const QRegularExpression time(" in \\d+ ms");
    const auto a = QString::fromStdString(Fireplace::selfTest(3, std::nullopt));
    const auto b = QString::fromStdString(Fireplace::selfTest(3, std::nullopt));
    EXPECT_TRUE(a.startsWith("fire: 3 s generated in ")) << a.toStdString();
    // The generation time is cut from both lines, since it varies from run to run; the rest must
    // repeat exactly.
    EXPECT_EQ(QString(a).replace(time, ""), QString(b).replace(time, ""));
}

TEST(FireSelfTest, PathAfterTheSwitch) {
    struct Case {
        const char* name;
        QStringList args;
        // Empty when the switch has no path, which is also the case if the next argument starts
        // with two dashes, even with a file name after that.
        std::optional<QString> path;
    };
    const Case cases[] = {
        {"path follows", {"snihoviia", "--fire-test", "out.wav"}, "out.wav"},
        {"nothing follows", {"snihoviia", "--debug", "--fire-test"}, std::nullopt},
        {"another switch follows", {"snihoviia", "--fire-test", "--debug", "x.wav"}, std::nullopt},
        {"first occurrence counts", {"a", "--fire-test", "1.wav", "--fire-test", "2.wav"}, "1.wav"},
        {"single dash is a path", {"a", "--fire-test", "-x.wav"}, "-x.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fireTestPath(c.args), c.path) << c.name;
}

// The switch as the program runs it: one line, exit 0, and the 20 s WAV whose bytes
// are fixed by the default seed (the hash guards against any change to the sound).
TEST(FireSelfTest, SwitchPrintsOneLineAndWritesTheWav) {
    QTemporaryDir dir;
    const Cli cli = runCli({"--fire-test", "fire.wav"}, dir.path());
    EXPECT_EQ(cli.exitCode, 0);
    EXPECT_TRUE(lineFormat.match(cli.out).hasMatch()) << cli.out.toStdString();
    QFile f(dir.filePath("fire.wav"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // 20 s at 44100 Hz are 882000 frames of 4 bytes after the header.
    EXPECT_EQ(bytes.size(), 44 + 4 * 882000);
    // FNV-1a of the file as first written; its first 40000 frames agree with the float32
    // model, the rest is guarded here against any unintended change to the sound.
    EXPECT_EQ(fnv1a(bytes), 0x9D35FBA02384C2D4ULL);

    // An existing file is replaced.
    const Cli again = runCli({"--fire-test", "fire.wav"}, dir.path());
    // An unchanged size shows that the second run did not append to the first file.
    EXPECT_EQ(QFileInfo(dir.filePath("fire.wav")).size(), bytes.size());
    EXPECT_EQ(QString(again.out).replace(QRegularExpression(" in \\d+ ms"), ""),
              QString(cli.out).replace(QRegularExpression(" in \\d+ ms"), ""));
}

TEST(FireSelfTest, UnwritablePathStillPrintsTheLine) {
    QTemporaryDir dir;
    const Cli missing =
        runCli({"--fire-test", dir.filePath("no/such/folder/fire.wav")}, dir.path());
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_TRUE(lineFormat.match(missing.out).hasMatch()) << missing.out.toStdString();
    const Cli noPath = runCli({"--fire-test", "--debug"}, dir.path());
    EXPECT_EQ(noPath.exitCode, 0);
    EXPECT_TRUE(lineFormat.match(noPath.out).hasMatch()) << noPath.out.toStdString();
    // Neither run may leave anything behind: no folders made for the missing path, and no file
    // when no path was given.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}
