/*
 * Drives WallpaperPicture by hand, with no window or event loop: show() hands out a request, the
 * test passes it back to deliver() with a buffer or with none, and paint() draws into an image
 * whose pixels are then read. Time is an argument in seconds, so fades are sampled at chosen
 * moments without waiting. A request counts only while it is the latest one, so the scripted cases
 * mostly vary the order of requests and deliveries. The last test covers the conversion from
 * points and scale to whole pixels.
 */
#include "wallpaper/WallpaperPicture.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace snihoviia;

namespace {

// Shared by the buffers from plain() and the target in shownAt(), so those pictures are painted
// unscaled and can be compared exactly.
const QSize screenPx(64, 40);

QUrl photo(const char* name) {
    return QUrl::fromLocalFile(QStringLiteral("/photos/") + name);
}

QImage plain(QRgb colour, QSize size = screenPx) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// The image starts uninitialised, so the pixel read is meaningful only if paint() covers it, with
// black when there is no picture.
QRgb shownAt(const WallpaperPicture& pic, double now, QPoint at = {10, 10}) {
    QImage out(screenPx, QImage::Format_RGB32);
    QPainter p(&out);
    pic.paint(p, QRectF(out.rect()), now);
    p.end();
    return out.pixel(at);
}

// Compares channel by channel and ignores alpha; the tolerance absorbs rounding in blending and
// scaling.
bool near(QRgb a, QRgb b, int tolerance = 2) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Alpha is FF because QImage::pixel() on an RGB32 image returns opaque values, which lets
// EXPECT_EQ compare them directly.
const std::map<std::string, QRgb> colourOf = {
    {"a", 0xFFD02020}, {"b", 0xFF2040D0}, {"c", 0xFF20C040}};

// One step of a script: "show x", "none", "close", "ready x" (the latest request for x
// delivers its buffer) or "fail x" (it delivers none).
struct TokenCase {
    const char* name;
    std::vector<std::string> steps;
    // A letter is recorded only when deliver() returns true, so stale and failed deliveries must
    // leave no entry here.
    std::vector<std::string> shown; // what went on screen, in order
    std::string last;               // on screen at the end; "" for nothing
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// bytes.
void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.name;
}

class Tokens : public testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, OnlyTheLatestRequestReachesTheScreen) {
    const TokenCase& c = GetParam();
    WallpaperPicture pic;
    // Holds one request per letter. A second "show a" overwrites the first, so "ready a" then
    // delivers the newer one.
    std::map<std::string, WallpaperPicture::Request> pending;
    std::vector<std::string> shown;
    double now = 100;
    for (const std::string& step : c.steps) {
        const std::string verb = step.substr(0, step.find(' '));
        // Without this check, npos + 1 would wrap to 0 and a bare "none" would become its own
        // argument.
        const std::string arg =
            step.find(' ') == std::string::npos ? "" : step.substr(step.find(' ') + 1);
        now += 1; // past any fade
        if (verb == "show") {
            auto r = pic.show(photo(arg.c_str()), screenPx);
            ASSERT_TRUE(r) << step;
            pending[arg] = *r;
        } else if (verb == "none") {
            EXPECT_FALSE(pic.show(std::nullopt, screenPx));
        } else if (verb == "close") {
            pic.close();
        } else {
            // Stops a script that names a photo never shown; pending[arg] would otherwise insert a
            // default request and deliver that.
            ASSERT_TRUE(pending.count(arg)) << step;
            const bool ok = verb == "ready";
            if (pic.deliver(pending[arg],
                            ok ? std::optional(plain(colourOf.at(arg))) : std::nullopt, now))
                shown.push_back(arg);
        }
    }
    EXPECT_EQ(shown, c.shown);
    if (c.last.empty()) {
        EXPECT_FALSE(pic.hasContents());
    } else {
        ASSERT_TRUE(pic.hasContents());
        EXPECT_EQ(pic.picture().pixel(0, 0), colourOf.at(c.last));
    }
}

// The generator at the end turns each case name into part of the test name, so names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    WallpaperPicture, Tokens,
    testing::Values(
        TokenCase{"AThenBWithBReadyFirst", {"show a", "show b", "ready b", "ready a"}, {"b"}, "b"},
        TokenCase{"AThenBWithAReadyFirst", {"show a", "show b", "ready a", "ready b"}, {"b"}, "b"},
        TokenCase{"CloseBeforeReady", {"show a", "close", "ready a"}, {}, ""},
        TokenCase{"CloseWhileShowingKeepsThePictureForTheWindowToDrop",
                  {"show a", "ready a", "show b", "close", "ready b"},
                  {"a"},
                  "a"},
        TokenCase{"NoneBeforeReady", {"show a", "none", "ready a"}, {}, ""},
        TokenCase{"NoneDropsWhatWasShown", {"show a", "ready a", "none"}, {"a"}, ""},
        TokenCase{"FailureOnAnEmptyWindowShowsNothing", {"show a", "fail a"}, {}, ""},
        TokenCase{
            "FailureKeepsTheOldPicture", {"show a", "ready a", "show b", "fail b"}, {"a"}, "a"},
        TokenCase{"LatestOfThreeWins",
                  {"show a", "show b", "show c", "ready c", "ready b", "ready a"},
                  {"c"},
                  "c"},
        TokenCase{"SamePhotoAskedAgainUsesTheNewerRequest",
                  {"show a", "show b", "show a", "ready b", "ready a"},
                  {"a"},
                  "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// current() follows the choice, not the delivery: it changes here although no buffer ever arrives.
TEST(WallpaperPicture, CurrentIsSetAtOnceAndKeptByClose) {
    WallpaperPicture pic;
    EXPECT_FALSE(pic.current());
    ASSERT_TRUE(pic.show(photo("a"), screenPx));
    EXPECT_EQ(pic.current(), photo("a"));
    pic.close();
    EXPECT_EQ(pic.current(), photo("a"));
    EXPECT_FALSE(pic.show(std::nullopt, screenPx));
    EXPECT_FALSE(pic.current());
    // A screen without pixels asks for nothing but still records the choice.
    EXPECT_FALSE(pic.show(photo("b"), QSize()));
    EXPECT_EQ(pic.current(), photo("b"));
}

TEST(WallpaperPicture, FirstPictureAppearsAtOnceLaterOnesCrossFade) {
    const QRgb a = colourOf.at("a"), b = colourOf.at("b");
    WallpaperPicture pic;
    const auto first = pic.show(photo("a"), screenPx);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->hadContents);
    ASSERT_TRUE(pic.deliver(*first, plain(a), 10.0));
    EXPECT_FALSE(pic.fading(10.0));
    EXPECT_EQ(shownAt(pic, 10.0), a);

    const auto second = pic.show(photo("b"), screenPx);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->hadContents);
    // The fade is timed from the delivery at 20.0, not from the request, so waiting for a buffer
    // uses up none of it.
    EXPECT_EQ(shownAt(pic, 10.5), a); // still the old one while B is prepared
    ASSERT_TRUE(pic.deliver(*second, plain(b), 20.0));
    // Opacity grows linearly over 0.6 seconds. At 20.15 it is 0.15 / 0.6 = 0.25, so red goes from
    // 208 towards 32 and stands at 208 - 176 * 0.25 = 164.
    const struct {
        double t;
        double opacity;
    } along[] = {{20.0, 0.0}, {20.15, 0.25}, {20.3, 0.5}, {20.45, 0.75}, {20.6, 1.0}, {25.0, 1.0}};
    for (const auto& s : along) {
        EXPECT_NEAR(pic.opacity(s.t), s.opacity, 1e-9) << s.t;
        const QRgb expect = qRgb(int(std::lround(qRed(a) + (qRed(b) - qRed(a)) * s.opacity)),
                                 int(std::lround(qGreen(a) + (qGreen(b) - qGreen(a)) * s.opacity)),
                                 int(std::lround(qBlue(a) + (qBlue(b) - qBlue(a)) * s.opacity)));
        EXPECT_TRUE(near(shownAt(pic, s.t), expect))
            << s.t << ": " << std::hex << shownAt(pic, s.t) << " wanted " << expect;
    }
    // The end is exclusive: at exactly 20.6 the new picture is fully opaque and the fade is over.
    EXPECT_TRUE(pic.fading(20.59));
    EXPECT_FALSE(pic.fading(20.6));
}

TEST(WallpaperPicture, NoneThenAPhotoShowsItWithoutAFade) {
    WallpaperPicture pic;
    auto r = pic.show(photo("a"), screenPx);
    ASSERT_TRUE(pic.deliver(*r, plain(colourOf.at("a")), 1.0));
    // Drops the contents as well as the choice, so the next request reports hadContents as false
    // and its picture has nothing to fade from.
    pic.show(std::nullopt, screenPx);
    EXPECT_EQ(shownAt(pic, 2.0), qRgb(0, 0, 0));
    r = pic.show(photo("b"), screenPx);
    EXPECT_FALSE(r->hadContents);
    ASSERT_TRUE(pic.deliver(*r, plain(colourOf.at("b")), 3.0));
    EXPECT_FALSE(pic.fading(3.0));
    EXPECT_EQ(shownAt(pic, 3.0), colourOf.at("b"));
}

// A change during a fade goes on from the blend on screen: no jump to either end.
TEST(WallpaperPicture, ChangeDuringAFadeStartsFromTheBlendOnScreen) {
    WallpaperPicture pic;
    auto r = pic.show(photo("a"), screenPx);
    pic.deliver(*r, plain(colourOf.at("a")), 0.0);
    r = pic.show(photo("b"), screenPx);
    pic.deliver(*r, plain(colourOf.at("b")), 1.0);
    // Halfway through the fade from 1.0 to 1.6, so red and blue are both about (208 + 32) / 2 =
    // 120.
    const QRgb midway = shownAt(pic, 1.3);
    r = pic.show(photo("c"), screenPx);
    // Delivered at the very moment of the sample, when the new fade has opacity 0 and only its
    // starting image shows.
    ASSERT_TRUE(pic.deliver(*r, plain(colourOf.at("c")), 1.3));
    EXPECT_TRUE(near(shownAt(pic, 1.3), midway)) << std::hex << shownAt(pic, 1.3) << " " << midway;
    // The new fade runs from 1.3 to 1.9. The interrupted one would have ended at 1.6, so this also
    // shows that the clock restarted.
    EXPECT_TRUE(pic.fading(1.8));
    EXPECT_EQ(shownAt(pic, 2.0), colourOf.at("c"));
    // Settling after the end of a fade must not change what is painted.
    pic.settle(2.0);
    EXPECT_EQ(shownAt(pic, 2.0), colourOf.at("c"));
}

// While the screen's new size is prepared, the old buffer covers it, cropped, undistorted.
TEST(WallpaperPicture, BufferOfAnotherSizeCoversTheTargetCentred) {
    QImage halves(80, 40, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is handed over.
        QPainter p(&halves);
        p.fillRect(0, 0, 40, 40, QColor(colourOf.at("a")));
        p.fillRect(40, 0, 40, 40, QColor(colourOf.at("b")));
    }
    WallpaperPicture pic;
    // The request is for 40 by 40 but the buffer delivered is 80 by 40; deliver() accepts it and
    // paint() does the fitting.
    const auto r = pic.show(photo("a"), QSize(40, 40));
    ASSERT_TRUE(pic.deliver(*r, halves, 0));
    QImage out(40, 40, QImage::Format_RGB32);
    // White occurs in neither half, so any part left unpainted would stand out.
    out.fill(Qt::white);
    QPainter p(&out);
    pic.paint(p, QRectF(out.rect()), 1);
    p.end();
    // Scaled by 1, 20 columns cut on each side: half red, half blue, nothing white.
    EXPECT_TRUE(near(out.pixel(2, 0), colourOf.at("a")));
    // Target column 17 is source column 37, still left of the border at 40, while 22 is source
    // column 42. Rows 0 and 39 would be white if the buffer were fitted inside the target with
    // bars.
    EXPECT_TRUE(near(out.pixel(17, 39), colourOf.at("a")));
    EXPECT_TRUE(near(out.pixel(22, 0), colourOf.at("b")));
    EXPECT_TRUE(near(out.pixel(37, 39), colourOf.at("b")));
}

// Each side is multiplied by the scale and then rounded: 683.25 * 2 = 1366.5 gives 1367 and 0.25 *
// 2 = 0.5 gives 1, where rounding halves to even would give 1366 and 0.
TEST(WallpaperPixels, ProductsRoundedHalvesAwayFromZero) {
    const struct {
        const char* name;
        QSizeF points;
        double scale;
        QSize pixels;
    } cases[] = {
        {"retina laptop", {1440, 900}, 2, {2880, 1800}},
        {"plain", {1920, 1080}, 1, {1920, 1080}},
        {"quarter steps", {1366, 768}, 1.25, {1708, 960}}, // 1707.5 goes up
        {"half a pixel", {683.25, 0.25}, 2, {1367, 1}},
        {"just below a half", {100.2, 100}, 1.5, {150, 150}}, // 150.3
        {"no width", {0, 900}, 2, {}},
        {"negative scale", {1440, 900}, -1, {}},
        {"not a number", {qQNaN(), 900}, 1, {}},
        {"infinite", {qInf(), 900}, 1, {}},
        {"rounds to nothing", {0.2, 900}, 1, {}},
    };
    for (const auto& c : cases) {
        const QSize got = wallpaperPixels(c.points, c.scale);
        // A default QSize is -1 by -1, so unusable input is checked with isEmpty(), which accepts
        // any size with a side below 1.
        if (c.pixels.isEmpty())
            EXPECT_TRUE(got.isEmpty()) << c.name;
        else
            EXPECT_EQ(got, c.pixels) << c.name;
    }
}

} // namespace
