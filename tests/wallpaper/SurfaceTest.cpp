/*
 * Checks how WallpaperStore turns an image file into a pixel buffer that covers a target size.
 * Most tests build a picture with known colour bands, save it in a temporary directory, ask for a
 * surface and probe pixels whose colour follows from the scale and the crop. The others feed
 * damaged, oversized or non-regular files and expect no result, or at least a complete one. Inputs
 * that might hang or exhaust memory go to a separate probe process, which can be killed and
 * measured from here.
 */
#include "wallpaper/WallpaperStore.h"

#include "TestImages.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace snihoviia;
using namespace testimages;

namespace {

constexpr QRgb red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, yellow = 0xFFFFFF00,
               magenta = 0xFFFF00FF;

// Whether a pixel is near a colour, allowing for JPEG and scaling.
::testing::AssertionResult near(QRgb got, QRgb want, int tolerance = 48) {
    // The worst channel decides, so a large error in one is not averaged away; alpha is ignored.
    const int d = std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                            std::abs(qBlue(got) - qBlue(want))});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << QString::asprintf("#%06x is not near #%06x", got & 0xFFFFFF, want & 0xFFFFFF)
                  .toStdString();
}

// Gives each test its own directory, removed afterwards. Saving under a name already used replaces
// that file.
class Surface : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QUrl save(const QString& name, const QByteArray& bytes) {
        writeFile(dir.filePath(name), bytes);
        return QUrl::fromLocalFile(dir.filePath(name));
    }
};

// Both the start of the buffer and the length of each row must be multiples of 64 bytes, and the
// row length must be the one surfaceBytesPerRow() announces.
void expectSurfaceLayout(const QImage& s, int W, int H) {
    EXPECT_EQ(s.size(), QSize(W, H));
    EXPECT_EQ(s.format(), QImage::Format_RGB32);
    EXPECT_EQ(s.bytesPerLine(), WallpaperStore::surfaceBytesPerRow(W));
    EXPECT_EQ(s.bytesPerLine() % 64, 0);
    EXPECT_EQ(reinterpret_cast<quintptr>(s.constBits()) % 64, 0u);
}

} // namespace

TEST(SurfaceSizes, WorkedDecodeSidesAndRowBytes) {
    // The covering scale is the larger of 2880 / 4000 = 0.72 and 1800 / 3000 = 0.6; the result is
    // the longer side, 4000 × 0.72 = 2880.
    EXPECT_EQ(WallpaperStore::decodeSide(2880, 1800, 4000, 3000), 2880);
    // Covering would need a scale of 2000 / 500 = 4, but decoding stops at the stored size and
    // drawing does the rest.
    EXPECT_EQ(WallpaperStore::decodeSide(2000, 2000, 1000, 500), 1000);  // never enlarged
    EXPECT_EQ(WallpaperStore::decodeSide(1080, 1920, 6000, 4000), 2880); // s = 0.48 by height
    // The scale is 1000 / 3000, which gives 1000.33 for the longer side; rounding down would leave
    // the decoded picture slightly too small.
    EXPECT_EQ(WallpaperStore::decodeSide(1000, 1000, 3001, 3000), 1001); // rounded up
    EXPECT_EQ(WallpaperStore::surfaceBytesPerRow(2560), 10240);
    // 1366 pixels of 4 bytes take 5464 bytes, and the next multiple of 64 is 5504.
    EXPECT_EQ(WallpaperStore::surfaceBytesPerRow(1366), 5504);
    EXPECT_EQ(WallpaperStore::surfaceBytesPerRow(1), 64);
}

// 4000 × 3000 decoded at 2880 × 2160 and drawn at k = 1 from y = −180: the top and
// bottom 250 stored rows (180 decoded rows) are cut, the yellow marker rows below them show.
TEST_F(Surface, LandscapePhotoIsCroppedEquallyTopAndBottom) {
    // The rows add up to 3000. At scale 0.72 each yellow marker is about 20 rows tall, so a crop
    // shifted by more than a few rows puts red, blue or green at a probed edge.
    const QImage photo =
        bands(4000, {{250, red}, {28, yellow}, {2444, green}, {28, yellow}, {250, blue}});
    const auto s = WallpaperStore::surface(save("p.png", encode(photo, "PNG")), {2880, 1800});
    ASSERT_TRUE(s);
    expectSurfaceLayout(*s, 2880, 1800);
    for (int x : {0, 1440, 2879}) {
        EXPECT_TRUE(near(s->pixel(x, 0), yellow)) << x;
        EXPECT_TRUE(near(s->pixel(x, 12), yellow)) << x;
        EXPECT_TRUE(near(s->pixel(x, 30), green)) << x;
        EXPECT_TRUE(near(s->pixel(x, 1769), green)) << x;
        EXPECT_TRUE(near(s->pixel(x, 1787), yellow)) << x;
        EXPECT_TRUE(near(s->pixel(x, 1799), yellow)) << x;
    }
}

// 1000 × 500 into 2000 × 2000: drawn 4000 × 2000 from x = −1000, the centre half shows.
TEST_F(Surface, SmallPhotoIsEnlargedWhileDrawingAndCroppedAtTheSides) {
    // At scale 4 each red or blue side is 1000 pixels wide and falls outside; the yellow strips
    // cover x = 0 to 39 and 1960 to 1999.
    QImage photo =
        columns(500, {{250, red}, {10, yellow}, {480, green}, {10, yellow}, {250, blue}});
    // The magenta rows cross the whole width and end up 20 rows tall, which is why the side probes
    // below start at y = 100.
    for (int x = 0; x < 1000; ++x)
        for (int y = 0; y < 5; ++y)
            photo.setPixel(x, y, magenta);
    const auto s = WallpaperStore::surface(save("p.png", encode(photo, "PNG")), {2000, 2000});
    ASSERT_TRUE(s);
    expectSurfaceLayout(*s, 2000, 2000);
    for (int y : {100, 1000, 1999}) {
        EXPECT_TRUE(near(s->pixel(2, y), yellow)) << y;
        EXPECT_TRUE(near(s->pixel(30, y), yellow)) << y;
        EXPECT_TRUE(near(s->pixel(60, y), green)) << y;
        EXPECT_TRUE(near(s->pixel(1940, y), green)) << y;
        EXPECT_TRUE(near(s->pixel(1970, y), yellow)) << y;
        EXPECT_TRUE(near(s->pixel(1997, y), yellow)) << y;
    }
    // Top rows come from the top five stored rows, four times as tall.
    EXPECT_TRUE(near(s->pixel(1000, 1), magenta));
    EXPECT_TRUE(near(s->pixel(1000, 16), magenta));
    EXPECT_TRUE(near(s->pixel(1000, 30), green));
}

TEST_F(Surface, EqualRatiosFillExactlyAtEveryRowSize) {
    // The photo is 2732 × 1536, twice the first target. A 1366-pixel row needs padding to reach a
    // multiple of 64 bytes and a 2560-pixel row needs none, so both kinds of row are covered.
    const QImage photo = bands(1366 * 2, {{768, green}, {768, blue}});
    const QUrl u = save("p.jpg", encode(photo, "JPEG"));
    for (QSize t : {QSize(1366, 768), QSize(2560, 1440)}) {
        const auto s = WallpaperStore::surface(u, QSizeF(t));
        ASSERT_TRUE(s) << t.width();
        expectSurfaceLayout(*s, t.width(), t.height());
        EXPECT_TRUE(near(s->pixel(5, 5), green));
        EXPECT_TRUE(near(s->pixel(t.width() - 5, t.height() - 5), blue));
    }
}

// Stored 600 × 400 with the top 100 rows blue and the tag "turn 90° clockwise": upright it
// is 400 × 600 with blue at the right, and fills a 400 × 600 target exactly.
TEST_F(Surface, OrientationTagIsAppliedAndTheUprightSizeFills) {
    // Turning clockwise moves the top 100 rows to x = 300 to 399, so x = 290 must still be red.
    const QImage stored = bands(600, {{100, blue}, {300, red}});
    const QUrl u = save("turned.jpg", withOrientation(encode(stored, "JPEG"), 6));
    const auto s = WallpaperStore::surface(u, {400, 600});
    ASSERT_TRUE(s);
    expectSurfaceLayout(*s, 400, 600);
    for (int y : {5, 300, 594}) {
        EXPECT_TRUE(near(s->pixel(395, y), blue)) << y;
        EXPECT_TRUE(near(s->pixel(290, y), red)) << y;
        EXPECT_TRUE(near(s->pixel(5, y), red)) << y;
    }
}

// A camera turned on its side: the covering scale is taken on the upright size, so a
// 400-wide target gets the full 400 upright columns rather than 300 enlarged.
TEST_F(Surface, TurnedPhotoIsDecodedLargeEnoughForItsUprightShape) {
    // Stored as 1200 × 800, upright 800 × 1200. The scale is max(400 / 800, 300 / 1200) = 0.5,
    // giving 400 × 600; taken on the stored shape it would be 0.375 and only 300 columns wide.
    const QImage stored = bands(1200, {{800, red}});
    QByteArray jpeg = withOrientation(encode(stored, "JPEG"), 6);
    // The buffer reads through a pointer to `jpeg`, so the array has to outlive it.
    QBuffer device(&jpeg);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const auto img = WallpaperStore::decodeUpright(&device, {400, 300});
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), QSize(400, 600));
}

namespace {

// The bytes come from a function so that images are encoded when a test runs, not while static
// objects are initialised. The name becomes part of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct BadCase {
    const char* name;
    std::function<QByteArray()> bytes;
};

QByteArray goodJpeg() {
    return encode(bands(320, {{100, red}, {140, green}}), "JPEG");
}
QByteArray goodPng() {
    return encode(bands(320, {{100, red}, {140, green}}), "PNG");
}

// XOR with a non-zero value guarantees that the byte really changes. The array is taken by value,
// so the caller's copy stays intact.
QByteArray flipped(QByteArray b, qsizetype at) {
    b[at] = char(b[at] ^ 0x5A);
    return b;
}

// Each entry is damaged in one way, from cuts and altered bytes to headers that promise far more
// pixels than follow. The byte at offset 18 of the PNG lies in its width field, which the chunk's
// checksum covers.
const BadCase badCases[] = {
    {"JpegCutInHeader", [] { return goodJpeg().left(120); }},
    {"JpegCutInData", [] { return goodJpeg().left(goodJpeg().size() * 6 / 10); }},
    {"JpegMissingItsLastTwoBytes", [] { return goodJpeg().chopped(2); }},
    // The end-of-image marker is there, but rows of scan data are missing before it.
    {"JpegCutInDataWithItsEndMarkerAppended",
     [] { return goodJpeg().left(goodJpeg().size() * 6 / 10) + QByteArray("\xFF\xD9", 2); }},
    {"JpegCutNearItsEndWithItsEndMarkerAppended",
     [] { return goodJpeg().chopped(40) + QByteArray("\xFF\xD9", 2); }},
    {"JpegFrameHeaderZeroHeight",
     [] {
         QByteArray b = goodJpeg();
         // After the marker come two length bytes and one precision byte, so the height is at
         // offsets 5 and 6.
         const qsizetype sof = b.indexOf(QByteArray("\xFF\xC0", 2));
         b[sof + 5] = 0;
         b[sof + 6] = 0;
         return b;
     }},
    {"JpegHuffmanTableMangled",
     [] {
         QByteArray b = goodJpeg();
         // Offsets 5 to 20 hold the sixteen counts of codes per length, after the marker, the
         // length and the table's class and number.
         const qsizetype dht = b.indexOf(QByteArray("\xFF\xC4", 2));
         for (int i = 5; i < 21; ++i)
             b[dht + i] = char(0xFF); // impossible code counts
         return b;
     }},
    {"PngCutInData", [] { return goodPng().left(goodPng().size() / 2); }},
    {"PngHeaderByteFlipped", [] { return flipped(goodPng(), 18); }},
    {"PngDataByteFlipped", [] { return flipped(goodPng(), goodPng().size() / 2); }},
    {"TextNamedJpeg", [] { return QByteArray("Це не фото, а текстовий файл.\n"); }},
    {"EmptyFile", [] { return QByteArray(); }},
    {"JpegClaiming65000Square", [] { return jpegClaiming(65000, 65000); }},
    {"PngClaiming100000Square", [] { return pngClaiming(100000, 100000); }},
};

class BadInput : public Surface, public ::testing::WithParamInterface<BadCase> {};

} // namespace

TEST_P(BadInput, GivesNothing) {
    // PNG, text and empty content is also saved as photo.jpg, so the name gives no hint of what is
    // inside.
    const QUrl u = save("photo.jpg", GetParam().bytes());
    EXPECT_FALSE(WallpaperStore::surface(u, {640, 480}));
}

INSTANTIATE_TEST_SUITE_P(Surface, BadInput, ::testing::ValuesIn(badCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Surface, UnusableTargetsAndLocationsGiveNothing) {
    const QUrl u = save("p.jpg", goodJpeg());
    // Shows first that the file itself is usable, so the failures below come from the target or
    // the location alone.
    ASSERT_TRUE(WallpaperStore::surface(u, {64, 48}));
    // Covers zero, negative, not-a-number, infinite, less than one pixel and far too large.
    for (QSizeF t : {QSizeF(0, 480), QSizeF(640, -1), QSizeF(NAN, 480), QSizeF(640, INFINITY),
                     QSizeF(0.4, 480), QSizeF(100000, 100)})
        EXPECT_FALSE(WallpaperStore::surface(u, t)) << t.width() << "x" << t.height();
    // A missing file, an address that is not local and a directory.
    EXPECT_FALSE(WallpaperStore::surface(QUrl::fromLocalFile(dir.filePath("none.jpg")), {64, 48}));
    EXPECT_FALSE(WallpaperStore::surface(QUrl("https://example.org/p.jpg"), {64, 48}));
    EXPECT_FALSE(WallpaperStore::surface(QUrl::fromLocalFile(dir.path()), {64, 48}));
}

// What the worker opens is judged there, not only by the menu before: a FIFO or a
// device swapped in under the photo's name fails at once and reads nothing unbounded.
TEST_F(Surface, FifosAndDevicesFailFast) {
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would never return;
    // /dev/zero has the opposite problem and never ends.
    const QString fifo = dir.filePath("fifo.jpg");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.jpg");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), zero}) {
        QProcess probe;
        QElapsedTimer t;
        t.start();
        // A hang inside this process could not be stopped, so the reading happens in a child.
        probe.start(QStringLiteral(SURFACE_PROBE), {path, "640", "480"});
        const bool ended = probe.waitForFinished(10000);
        if (!ended) {
            // The child is killed and waited for before the assertion leaves the test, so no
            // running process is left to the QProcess destructor.
            probe.kill();
            probe.waitForFinished();
        }
        ASSERT_TRUE(ended) << path.toStdString() << " still being read after 10 s";
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "none") << path.toStdString();
        EXPECT_LT(t.elapsed(), 5000) << path.toStdString();
    }
}

// Random damage anywhere in a JPEG or PNG: never a crash, and a result, if any, is whole.
TEST_F(Surface, RandomlyDamagedFilesNeverGiveAPartialBuffer) {
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    std::mt19937 rng(20261218);
    for (const QByteArray& good : {goodJpeg(), goodPng()}) {
        for (int round = 0; round < 150; ++round) {
            QByteArray b = good;
            // One to eight writes per round. They may hit the same place or write the value
            // already there, so a surface is allowed as a result.
            const int hits = 1 + int(rng() % 8);
            for (int i = 0; i < hits; ++i)
                b[rng() % b.size()] = char(rng());
            // About a quarter of the files are also cut, possibly down to nothing.
            if (rng() % 4 == 0) b.truncate(qsizetype(rng() % b.size()));
            const auto s = WallpaperStore::surface(save("fuzz.img", b), {200, 150});
            if (s) expectSurfaceLayout(*s, 200, 150);
        }
    }
}

// The hostile headers are decoded in a probe process so that its peak memory can be read.
TEST_F(Surface, HugeHeadersStayWithinBoundedMemory) {
    // At 4 bytes per pixel the claimed sizes would take about 17 GB and 40 GB, so allocating from
    // the header alone would break the limit below.
    for (const QByteArray& bytes : {jpegClaiming(65000, 65000), pngClaiming(100000, 100000)}) {
        const QUrl u = save("huge.img", bytes);
        QProcess probe;
        probe.start(QStringLiteral(SURFACE_PROBE), {u.toLocalFile(), "2880", "1800"});
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "none");
    }
    // The figure covers only children already waited for, and it is the peak of the largest one,
    // not a sum. Probes started by earlier tests in the same process count too.
    rusage use{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &use), 0);
    EXPECT_LT(use.ru_maxrss, 400 * 1024) << "peak kilobytes of a probe";
}
