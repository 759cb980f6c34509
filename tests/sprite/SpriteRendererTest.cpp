/*
 * Renders small scenes to an image and checks single pixels, the box of the opaque ones or the sum
 * of their alpha. Sprites are placed in scene units with y up, while the image has rows counted
 * down, so expected rows are the scene height minus y, times the scale. Node properties are set
 * directly and renderScene reads them afresh at each call, so a test can change a node and render
 * again. The last tests look at the halved copies of a texture, which keep thin shapes visible
 * when a large image is drawn small.
 */
#include "sprite/Bitmap.h"
#include "sprite/SpriteRenderer.h"
#include "sprite/SpriteScene.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <numbers>
#include <ostream>

namespace snihoviia {
namespace {

// The colour is stored as given, so it must already be premultiplied: half-transparent white is
// 128 in all four channels.
TexturePtr solid(int w, int h, QRgb premultiplied) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(premultiplied);
    return Texture::make(std::move(img));
}

// Raw premultiplied pixel.
QRgb at(const QImage& img, int x, int y) {
    // Reads the stored value without converting it. This holds only for 32-bit formats, and x is
    // not checked against the width.
    return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x];
}

// Bounding box of the pixels whose alpha is above half.
QRect opaqueBox(const QImage& img) {
    // Grows from an empty rectangle by one pixel at a time, so an image with nothing above the
    // limit gives an empty box. The tests for skipped sprites rely on that.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(at(img, x, y)) > 128) box |= QRect(x, y, 1, 1);
    return box;
}

// With full alpha the premultiplied and the plain colour are the same, so these can be compared
// directly with stored pixels.
constexpr QRgb red = qRgba(255, 0, 0, 255);
constexpr QRgb blue = qRgba(0, 0, 255, 255);
constexpr QRgb white = qRgba(255, 255, 255, 255);

// ---- Placement -------------------------------------------------------------------

struct AnchorCase {
    const char* name;
    // A fraction of the sprite's size with y up: (0, 0) is its bottom left corner, (1, 1) its top
    // right.
    QPointF anchor;
    double scale;
    QRect expected; // device pixels, y down
};

// Lets GoogleTest name the case in its output instead of dumping the bytes of the struct.
void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

struct AnchorPlacement : ::testing::TestWithParam<AnchorCase> {};

// A 20 × 10 sprite at (50, 30) in a 100 × 100 scene: the anchor point sits at the
// position, and y = 30 up from the bottom is row 70 down from the top.
TEST_P(AnchorPlacement, PutsTheAnchorPointAtThePosition) {
    // With the anchor at the bottom left, the sprite spans x 50 to 70 and y 30 to 40, which is
    // rows 60 to 70 from the top. With it in the centre, y runs from 25 to 35, so rows 65 to 75.
    // At scale 2 all numbers of the box double. The 10 × 10 texture is stretched, as the size
    // comes from the sprite.
    const AnchorCase& c = GetParam();
    SpriteScene scene(QSizeF(100, 100));
    Sprite s;
    s.texture = solid(10, 10, red);
    s.size = QSizeF(20, 10);
    s.position = QPointF(50, 30);
    s.anchorPoint = c.anchor;
    scene.addChild(&s);
    const QImage img = renderScene(scene, c.scale);
    ASSERT_EQ(img.size(), QSize(int(100 * c.scale), int(100 * c.scale)));
    EXPECT_EQ(opaqueBox(img), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnchorPlacement,
    ::testing::Values(AnchorCase{"bottom_left", {0, 0}, 1, QRect(50, 60, 20, 10)},
                      AnchorCase{"centre", {0.5, 0.5}, 1, QRect(40, 65, 20, 10)},
                      AnchorCase{"top_right", {1, 1}, 1, QRect(30, 70, 20, 10)},
                      AnchorCase{"top_left", {0, 1}, 1, QRect(50, 70, 20, 10)},
                      AnchorCase{"bottom_left_at_2x", {0, 0}, 2, QRect(100, 120, 40, 20)},
                      AnchorCase{"centre_at_2x", {0.5, 0.5}, 2, QRect(80, 130, 40, 20)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpriteRenderer, ShowsTexturesUprightInTheYUpScene) {
    QImage tex(10, 10, QImage::Format_ARGB32_Premultiplied);
    tex.fill(blue);
    // The temporary painter ends with this statement, so the image is complete before the texture
    // is made from it.
    QPainter(&tex).fillRect(0, 0, 10, 5, QColor(red)); // first rows: the image's top
    SpriteScene scene(QSizeF(100, 100));
    Sprite s;
    s.texture = Texture::make(tex);
    s.size = QSizeF(20, 20);
    s.position = QPointF(50, 80); // high in the scene
    scene.addChild(&s);
    const QImage img = renderScene(scene, 1);
    // The sprite covers rows 10 to 30 and changes colour at row 20. Rows 13 and 27 lie well off
    // that line and off the edges, where scaling may mix colours.
    EXPECT_EQ(at(img, 50, 13), red) << "the image's top is up";
    EXPECT_EQ(at(img, 50, 27), blue);
    EXPECT_EQ(qAlpha(at(img, 50, 50)), 0) << "y = 80 up is row 20 down";
}

// ---- Alpha -----------------------------------------------------------------------

struct AlphaCase {
    const char* name;
    QRgb texel;
    double parentAlpha;
    double spriteAlpha;
    int expected; // every premultiplied channel
};

void PrintTo(const AlphaCase& c, std::ostream* os) { *os << c.name; }

struct AlphaMultiplies : ::testing::TestWithParam<AlphaCase> {};

// Alpha multiplies down the tree and scales the colour along with itself: 255 × 0.5 × 0.5 is
// 63.75, so about 64. If only the alpha channel were scaled, the colour would exceed it and no
// longer be a valid premultiplied value. The texels are white or grey, so one expected number
// serves all four channels.
TEST_P(AlphaMultiplies, ThePremultipliedColour) {
    const AlphaCase& c = GetParam();
    SpriteScene scene(QSizeF(40, 40));
    Node group;
    group.alpha = c.parentAlpha;
    Sprite s;
    s.texture = solid(8, 8, c.texel);
    s.size = QSizeF(20, 20);
    s.position = QPointF(20, 20);
    s.alpha = c.spriteAlpha;
    scene.addChild(&group);
    group.addChild(&s);
    const QRgb px = at(renderScene(scene, 1), 20, 20);
    // Two levels leave room for rounding in each multiplication.
    EXPECT_NEAR(qAlpha(px), c.expected, 2);
    EXPECT_NEAR(qRed(px), c.expected, 2);
    EXPECT_NEAR(qGreen(px), c.expected, 2);
    EXPECT_NEAR(qBlue(px), c.expected, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlphaMultiplies,
    ::testing::Values(AlphaCase{"opaque", white, 1, 1, 255},
                      AlphaCase{"sprite_half", white, 1, 0.5, 128},
                      AlphaCase{"parent_and_sprite_half", white, 0.5, 0.5, 64},
                      AlphaCase{"half_texel_half_sprite", qRgba(128, 128, 128, 128), 1, 0.5, 64},
                      AlphaCase{"sprite_zero", white, 1, 0, 0},
                      AlphaCase{"parent_zero", white, 0, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Rotation, hiding, order -----------------------------------------------------

// A 40 × 8 white bar with a red tip at its +x end, centred at (50, 50).
struct BarScene {
    // Declared before the bar, so it exists when the constructor adds the bar to it, and is
    // destroyed after it.
    SpriteScene scene{QSizeF(100, 100)};
    Sprite bar;
    BarScene() {
        QImage tex(40, 8, QImage::Format_ARGB32_Premultiplied);
        tex.fill(white);
        // The last 8 of 40 columns. The bar spans x 30 to 70 in the scene, so the tip lies from 62
        // to 70 with its middle at 66.
        QPainter(&tex).fillRect(32, 0, 8, 8, QColor(red));
        bar.texture = Texture::make(tex);
        bar.size = QSizeF(40, 8);
        bar.position = QPointF(50, 50);
        scene.addChild(&bar);
    }
};

TEST(SpriteRenderer, RotatesCounterClockwiseAboutTheAnchor) {
    BarScene b;
    QImage img = renderScene(b.scene, 1);
    EXPECT_EQ(at(img, 66, 50), red) << "unrotated, the tip points right";
    b.bar.zRotation = std::numbers::pi / 2;
    img = renderScene(b.scene, 1);
    // The tip's middle is 16 to the right of the anchor, so a quarter turn puts it 16 above, at
    // row 34. The bar now spans rows 30 to 70, which leaves its old place at x = 66 and the pixel
    // at row 75 empty.
    EXPECT_EQ(at(img, 50, 34), red) << "a quarter turn counter-clockwise points it up";
    EXPECT_EQ(at(img, 50, 60), white);
    EXPECT_EQ(qAlpha(at(img, 66, 50)), 0);
    EXPECT_EQ(qAlpha(at(img, 50, 75)), 0);
    b.bar.zRotation = -std::numbers::pi / 2;
    img = renderScene(b.scene, 1);
    EXPECT_EQ(at(img, 50, 66), red) << "and clockwise down";
}

TEST(SpriteRenderer, SkipsHiddenSubtrees) {
    BarScene b;
    Node group;
    b.scene.addChild(&group);
    // Moves the bar out of the scene's own children, so it is drawn only through the group.
    group.addChild(&b.bar);
    group.hidden = true;
    EXPECT_TRUE(opaqueBox(renderScene(b.scene, 1)).isEmpty());
    group.hidden = false;
    b.bar.hidden = true;
    EXPECT_TRUE(opaqueBox(renderScene(b.scene, 1)).isEmpty());
    b.bar.hidden = false;
    // Both flags are off again and the bar is back at 50 ± 20 by 50 ± 4, so hiding has left
    // nothing behind.
    EXPECT_EQ(opaqueBox(renderScene(b.scene, 1)), QRect(30, 46, 40, 8));
}

// One sprite has a size but no texture, the other a texture but no height. Neither may leave a
// pixel.
TEST(SpriteRenderer, SkipsSpritesWithoutTextureOrSize) {
    SpriteScene scene(QSizeF(40, 40));
    Sprite none, flat;
    none.size = QSizeF(20, 20);
    flat.texture = solid(4, 4, red);
    flat.size = QSizeF(20, 0);
    scene.addChild(&none);
    scene.addChild(&flat);
    EXPECT_TRUE(opaqueBox(renderScene(scene, 1)).isEmpty());
}

TEST(SpriteRenderer, DrawsByZThenInsertionOrder) {
    SpriteScene scene(QSizeF(40, 40));
    Sprite r, b, late;
    // All three cover the same square, so the pixel in the middle shows which one was drawn last.
    for (Sprite* s : {&r, &b, &late}) {
        s->size = QSizeF(20, 20);
        s->position = QPointF(20, 20);
    }
    r.texture = solid(4, 4, red);
    b.texture = solid(4, 4, blue);
    late.texture = solid(4, 4, white);
    r.zPosition = 1;
    scene.addChild(&r);
    scene.addChild(&b); // z 0: below the red one although added later
    EXPECT_EQ(at(renderScene(scene, 1), 20, 20), red);
    late.zPosition = 1;
    scene.addChild(&late); // equal z: the later child is on top
    EXPECT_EQ(at(renderScene(scene, 1), 20, 20), white);
}

// A side of 1e9 is too large for an image, and NaN or infinity has no pixel count at all; each
// must give a null image. An empty scene is no error and gives an image of one pixel, whatever the
// scale.
TEST(SpriteRenderer, RefusesUnusableSceneSizes) {
    for (double side : {1e9, std::nan(""), double(INFINITY)}) {
        SpriteScene scene(QSizeF(side, 100));
        EXPECT_TRUE(renderScene(scene, 1).isNull()) << side;
    }
    SpriteScene empty(QSizeF(0, 0));
    EXPECT_EQ(renderScene(empty, 2).size(), QSize(1, 1));
}

// ---- Texture levels --------------------------------------------------------------

struct LevelCase {
    const char* name;
    QSize image;
    double target;
    QSize expected;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

struct TextureLevels : ::testing::TestWithParam<LevelCase> {};

// The target is compared with the longer side. For 10 the image goes from 128 to 64, 32 and 16 and
// stops, as 8 would be too small. A 128 × 32 image with target 20 stops at 32 × 8. No level here
// is below 8, so a target of 3 still gets 8 × 8.
TEST_P(TextureLevels, HalvesWhileStayingAtLeastTheTarget) {
    const LevelCase& c = GetParam();
    QImage img(c.image, QImage::Format_ARGB32_Premultiplied);
    img.fill(white);
    const TexturePtr t = Texture::make(img);
    EXPECT_EQ(t->levelFor(c.target).size(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextureLevels,
    ::testing::Values(LevelCase{"larger_than_image", {128, 128}, 200, {128, 128}},
                      LevelCase{"above_half", {128, 128}, 65, {128, 128}},
                      LevelCase{"exactly_half", {128, 128}, 64, {64, 64}},
                      LevelCase{"just_below_half", {128, 128}, 63, {64, 64}},
                      LevelCase{"ten_pixels", {128, 128}, 10, {16, 16}},
                      LevelCase{"eight_pixels", {128, 128}, 8, {8, 8}},
                      LevelCase{"below_smallest_level", {128, 128}, 3, {8, 8}},
                      LevelCase{"wide_image_by_longer_side", {128, 32}, 20, {32, 8}},
                      LevelCase{"tiny_image_untouched", {8, 8}, 1, {8, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

// Six thin arms, 7 pixels wide on a 128-pixel image, as the crystal flake has.
QImage thinArms() {
    QImage img = *makeBitmap(128, 128);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre, so each turn of 60 degrees swings the next arm about it. An
    // arm's 54 pixels and half the pen's width make 57.5, which stays inside the 64 to the edge.
    p.translate(64, 64);
    p.setPen(roundPen(7, Qt::white));
    for (int i = 0; i < 6; ++i) {
        p.drawLine(QPointF(0, 0), QPointF(0, 54));
        p.rotate(60);
    }
    return img;
}

// The covered area in pixels: an opaque pixel counts 1, a half-transparent one about 0.5. Blurring
// an edge thus hardly changes the sum, while a lost arm does.
double alphaSum(const QImage& img) {
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) sum += qAlpha(at(img, x, y)) / 255.0;
    return sum;
}

// Drawn a few pixels across, the arms must keep about their share of the area, at
// every sub-pixel offset: one bilinear step from 128 pixels samples a handful of
// texels and would show the arms or miss them by chance.
TEST(SpriteRenderer, KeepsThinArmsVisibleWhenSmall) {
    const QImage arms = thinArms();
    const double coverage = alphaSum(arms) / (128.0 * 128.0);
    // The ratio below divides by this share, so it must not be close to zero. Six arms of 54 × 7
    // are roughly 0.14 of the image.
    ASSERT_GT(coverage, 0.1);
    const TexturePtr tex = Texture::make(arms);
    for (double side : {5.0, 7.0, 10.0, 14.0}) {
        for (double offset : {0.0, 0.25, 0.5, 0.75}) {
            // Large enough that nothing is cut off: the largest sprite at the largest offset ends
            // at 16.75 + 7 = 23.75. A clipped arm would count as lost area.
            SpriteScene scene(QSizeF(32, 32));
            Sprite s;
            s.texture = tex;
            s.size = QSizeF(side, side);
            s.position = QPointF(16 + offset, 16 + offset);
            scene.addChild(&s);
            // The drawn area over the area expected at this size, so 1 means the arms kept their
            // share. At 10 pixels a share of 0.14 would be 14 pixels, and the limits allow about
            // 11 to 17.5.
            const double ratio = alphaSum(renderScene(scene, 1)) / (coverage * side * side);
            EXPECT_GT(ratio, 0.8) << side << " px at offset " << offset;
            EXPECT_LT(ratio, 1.25) << side << " px at offset " << offset;
        }
    }
}

} // namespace
} // namespace snihoviia
