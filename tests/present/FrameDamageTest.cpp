// What the view sends to the screen: after every frame, a screen that received only
// the damaged rectangles must show exactly the frame.
#include "overlay/FrameDamage.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <random>

namespace snihoviia {
namespace {

struct Sprite {
    QRect r;
    QColor c;
};

// A frame drawn as the view draws it: the rectangles of the frame before cleared,
// then every sprite painted over what is there.
class Frames {
public:
    explicit Frames(QSize size) : frame(size, QImage::Format_ARGB32_Premultiplied), screen(frame) {
        frame.fill(0);
        screen.fill(0xdeadbeef); // nothing of ours on screen yet
    }
    const std::vector<QRect>& draw(const std::vector<Sprite>& sprites, FrameDamage& damage) {
        {
            QPainter p(&frame);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : before) p.fillRect(r, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            now.clear();
            for (const Sprite& s : sprites) {
                p.fillRect(s.r, s.c);
                now.push_back(s.r);
            }
        }
        const auto& rects = damage.update(now, frame);
        QPainter p(&screen);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : rects) p.drawImage(r, frame, r);
        std::swap(before, now);
        return rects;
    }
    QImage frame, screen;
    std::vector<QRect> before, now;
};

struct DamageCase {
    const char* name;
    QSize size;
    int tile;
    double fullShare;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class ScreenMatchesFrame : public ::testing::TestWithParam<DamageCase> {};

// Flakes that move, appear and vanish (some partly off the frame), a pile that
// stays put but now and then changes colour, one that fades out, one unmoved
// sprite drawn twice.
TEST_P(ScreenMatchesFrame, AfterEveryFrame) {
    const DamageCase& c = GetParam();
    FrameDamage damage(c.size, c.tile, c.fullShare);
    Frames f(c.size);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(-10, c.size.width()), y(-10, c.size.height());
    std::vector<Sprite> flakes;
    for (int i = 0; i < 12; ++i) flakes.push_back({QRect(x(rng), y(rng), 7, 9), QColor(255, 255, 255, 200)});
    const QRect pile(5, c.size.height() - 20, c.size.width() - 10, 14);
    const QRect ledge(40, 30, 60, 6);
    for (int frame = 0; frame < 120; ++frame) {
        std::vector<Sprite> sprites;
        const int shade = frame / 17 % 2 ? 240 : 250;
        sprites.push_back({pile, QColor(shade, shade, 255)});
        const int fade = std::max(0, 255 - 6 * frame);
        if (fade) sprites.push_back({ledge, QColor(255, 255, 255, fade)});
        for (Sprite& s : flakes) {
            s.r.translate(rng() % 3 - 1, rng() % 4);
            if (s.r.top() > c.size.height()) s.r.moveTo(x(rng), -9);
            sprites.push_back(s);
        }
        sprites.push_back({QRect(70, 50, 10, 10), QColor(0, 0, 255, 128)});
        sprites.push_back({QRect(70, 50, 10, 10), QColor(0, 0, 255, 128)});
        if (frame % 10 < 5) sprites.push_back({QRect(x(rng), y(rng), 30, 3), Qt::red});
        if (frame == 60) damage.invalidate();
        f.draw(sprites, damage);
        ASSERT_EQ(f.screen, f.frame) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenMatchesFrame,
    ::testing::Values(DamageCase{"tiles32", QSize(320, 200), 32, 0.25},
                      DamageCase{"tilesNotDividingTheFrame", QSize(203, 151), 16, 0.5},
                      DamageCase{"singlePixelTiles", QSize(90, 70), 1, 1.0},
                      DamageCase{"wholeFrameAlways", QSize(120, 80), 32, -1.0},
                      DamageCase{"tilesLargerThanTheFrame", QSize(50, 40), 64, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameDamage, SendsOnlyWhatChangedInFewRectangles) {
    FrameDamage damage(QSize(256, 256), 32, 0.5);
    Frames f(QSize(256, 256));
    const Sprite pile{QRect(0, 200, 256, 40), Qt::white};
    ASSERT_EQ(f.draw({pile}, damage), std::vector<QRect>{QRect(0, 0, 256, 256)}); // first frame: all
    // Unmoved: sent once more while its hashes are learnt, then no more.
    f.draw({pile}, damage);
    EXPECT_TRUE(f.draw({pile}, damage).empty());
    // A flake within one tile, then moved into the next: the tiles it left and entered.
    f.draw({pile, {QRect(40, 40, 8, 8), Qt::white}}, damage);
    EXPECT_EQ(f.draw({pile, {QRect(60, 40, 8, 8), Qt::white}}, damage),
              std::vector<QRect>{QRect(32, 32, 64, 32)});
    // A 2 × 2 block of tiles is one rectangle.
    f.draw({pile}, damage);
    EXPECT_EQ(f.draw({pile, {QRect(100, 100, 40, 40), Qt::red}}, damage),
              std::vector<QRect>{QRect(96, 96, 64, 64)});
    // A flake crossing the pile: the tile it is in, not the whole pile.
    f.draw({pile}, damage);
    EXPECT_EQ(f.draw({pile, {QRect(100, 210, 8, 8), Qt::red}}, damage),
              std::vector<QRect>{QRect(96, 192, 32, 32)});
    EXPECT_EQ(f.draw({pile}, damage), std::vector<QRect>{QRect(96, 192, 32, 32)});
    // The pile fading changes its tiles alone.
    f.draw({pile}, damage);
    EXPECT_EQ(f.draw({{pile.r, QColor(255, 255, 255, 128)}}, damage),
              std::vector<QRect>{QRect(0, 192, 256, 64)});
    EXPECT_EQ(f.screen, f.frame);
}

TEST(FrameDamage, SendsTheWholeFrameOnceMostOfItChanged) {
    FrameDamage damage(QSize(200, 100), 20, 0.3);
    Frames f(QSize(200, 100));
    f.draw({}, damage);
    EXPECT_EQ(f.draw({{QRect(0, 0, 60, 100), Qt::white}}, damage),
              std::vector<QRect>{QRect(0, 0, 60, 100)});
    EXPECT_DOUBLE_EQ(damage.dirtyShare(), 0.3);
    EXPECT_EQ(f.draw({{QRect(0, 0, 61, 100), Qt::white}}, damage),
              std::vector<QRect>{QRect(0, 0, 200, 100)});
    EXPECT_EQ(damage.dirtyShare(), 1);
}

TEST(FrameDamage, CountsWhatEachRectangleCostsBeyondItsPixels) {
    // 200 × 100 in tiles of 10: eight separate flakes are 800 pixels, 4 % of the frame.
    std::vector<Sprite> flakes;
    for (int i = 0; i < 8; ++i) flakes.push_back({QRect(20 * i + 1, 41, 8, 8), Qt::white});
    for (const auto& [rectPixels, whole] : {std::pair{0.0, false}, std::pair{600.0, false},
                                            std::pair{700.0, true}}) {
        FrameDamage damage(QSize(200, 100), 10, 0.3, rectPixels);
        Frames f(QSize(200, 100));
        f.draw({}, damage);
        // 800 + 8 × 600 = 5600 pixels stay under 30 % of 20000; 800 + 8 × 700 do not.
        EXPECT_EQ(f.draw(flakes, damage).size(), whole ? 1u : 8u) << rectPixels;
        EXPECT_EQ(f.screen, f.frame);
    }
}

TEST(FrameDamage, HashSeesASinglePixel) {
    QImage img(37, 5, QImage::Format_ARGB32_Premultiplied);
    img.fill(0);
    const uint64_t blank = hashPixels(img, img.rect());
    for (const QPoint at : {QPoint(0, 0), QPoint(36, 4), QPoint(35, 2), QPoint(18, 3)}) {
        QImage one = img;
        one.setPixel(at, 0x01000000);
        EXPECT_NE(hashPixels(one, one.rect()), blank) << at.x() << "," << at.y();
    }
    // Outside the rectangle hashed: no change.
    QImage outside = img;
    outside.setPixel(20, 4, 0xffffffff);
    EXPECT_EQ(hashPixels(outside, QRect(0, 0, 20, 5)), hashPixels(img, QRect(0, 0, 20, 5)));
}

} // namespace
} // namespace snihoviia
