// What the view sends to the screen: after every frame, a screen that received only
// the changed rectangles, redrawn in place, must show exactly the whole frame.
#include "sprite/FrameDamage.h"
#include "sprite/FrameSink.h"
#include "sprite/Node.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

namespace snihoviia {
namespace {

// Solid sprites; one image per size and colour, kept, as a texture's blit cache keeps
// them, so that an unchanged sprite is the same image in the next frame.
class Solids {
public:
    DrawOp op(const QRect& r, QColor c, double opacity = 1) {
        auto& img = images[{r.width(), r.height(), c.rgba()}];
        if (img.isNull()) {
            img = QImage(r.size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(c);
        }
        DrawOp o;
        o.image = img;
        o.rect = r;
        o.opacity = opacity;
        return o;
    }

private:
    std::map<std::tuple<int, int, QRgb>, QImage> images;
};

// A screen fed piece by piece from a small buffer, which holds leftovers of the
// last batch whenever it is handed out again.
class SmallBuffer : public FrameSink {
public:
    SmallBuffer(QImage& screen, size_t pixels) : screen_(screen), buffer_(pixels) {}
    size_t capacity() const override { return buffer_.size(); }
    uint32_t* acquire() override {
        std::fill(buffer_.begin(), buffer_.end(), 0x5a17c0de);
        ++batches;
        return buffer_.data();
    }
    void send(const std::vector<Piece>& pieces) override {
        std::vector<bool> used(buffer_.size());
        for (const Piece& p : pieces) {
            const size_t n = size_t(p.rect.width()) * p.rect.height();
            ASSERT_FALSE(p.rect.isEmpty());
            ASSERT_LE(p.offset + n, buffer_.size()) << "piece past the buffer";
            for (size_t i = p.offset; i < p.offset + n; ++i) {
                ASSERT_FALSE(used[i]) << "pieces overlap in the buffer";
                used[i] = true;
            }
            const QImage piece(reinterpret_cast<const uchar*>(buffer_.data() + p.offset),
                               p.rect.width(), p.rect.height(), p.rect.width() * 4,
                               QImage::Format_ARGB32_Premultiplied);
            QPainter paint(&screen_);
            paint.setCompositionMode(QPainter::CompositionMode_Source);
            paint.drawImage(p.rect.topLeft(), piece);
        }
    }
    int batches = 0;

private:
    QImage& screen_;
    std::vector<uint32_t> buffer_;
};

// The view's frame, the screen that gets only the sent rectangles, and the frame
// as drawn afresh, to compare with. With `sinkPixels`, no frame is kept: the sent
// rectangles are drawn through a buffer of that many pixels.
class Frames {
public:
    explicit Frames(QSize size, size_t sinkPixels = 0)
        : frame(size, QImage::Format_ARGB32_Premultiplied), screen(frame), sinkPixels_(sinkPixels) {
        frame.fill(0);
        screen.fill(0xdeadbeef); // nothing of ours on screen yet
    }
    const std::vector<QRect>& draw(const std::vector<DrawOp>& ops, FrameDamage& damage) {
        if (sinkPixels_) {
            SmallBuffer sink(screen, sinkPixels_);
            return drawChanged(sink, damage, ops);
        }
        const auto& rects = redrawChanged(frame, damage, ops);
        QPainter p(&screen);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : rects) p.drawImage(r, frame, r);
        return rects;
    }
    static QImage fresh(QSize size, const std::vector<DrawOp>& ops) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(0);
        for (const DrawOp& op : ops) drawOp(img, op);
        return img;
    }
    QImage frame, screen;

private:
    size_t sinkPixels_;
};

struct DamageCase {
    const char* name;
    QSize size;
    int tile;
    double fullShare;
    size_t sinkPixels = 0; // through a buffer of so many pixels, else a kept frame
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class ScreenMatchesFrame : public ::testing::TestWithParam<DamageCase> {};

// Flakes that move, appear and vanish (some partly off the frame), a pile that
// stays put but now and then changes colour, one that fades out, two sprites that
// trade places in the stacking, one unmoved sprite drawn twice, and a sprite turned
// about its corner (drawn through the painter).
TEST_P(ScreenMatchesFrame, AfterEveryFrame) {
    const DamageCase& c = GetParam();
    FrameDamage damage(c.size, c.tile, c.fullShare);
    Frames f(c.size, c.sinkPixels);
    Solids solids;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(-10, c.size.width()), y(-10, c.size.height());
    std::vector<QRect> flakes;
    for (int i = 0; i < 12; ++i) flakes.push_back(QRect(x(rng), y(rng), 7, 9));
    const QRect pile(5, c.size.height() - 20, c.size.width() - 10, 14);
    const QRect ledge(40, 30, 60, 6);
    QImage bar(16, 6, QImage::Format_ARGB32_Premultiplied);
    bar.fill(QColor(0, 200, 0, 180));
    Sprite turned;
    turned.texture = Texture::make(bar);
    turned.size = QSizeF(16, 6);
    turned.anchorPoint = QPointF(0, 0);
    turned.position = QPointF(30, c.size.height() - 25.0);
    for (int frame = 0; frame < 120; ++frame) {
        std::vector<DrawOp> ops;
        const int shade = frame / 17 % 2 ? 240 : 250;
        ops.push_back(solids.op(pile, QColor(shade, shade, 255)));
        const double fade = std::max(0.0, 1 - 0.025 * frame);
        if (fade > 0) ops.push_back(solids.op(ledge, Qt::white, fade));
        for (QRect& r : flakes) {
            r.translate(int(rng() % 3) - 1, int(rng() % 4));
            if (r.top() > c.size.height()) r.moveTo(x(rng), -9);
            ops.push_back(solids.op(r, QColor(255, 255, 255, 200)));
        }
        const DrawOp a = solids.op(QRect(20, 20, 12, 12), QColor(200, 0, 0, 160));
        const DrawOp b = solids.op(QRect(26, 24, 12, 12), QColor(0, 0, 200, 160));
        if (frame / 9 % 2) {
            ops.push_back(a);
            ops.push_back(b);
        } else {
            ops.push_back(b);
            ops.push_back(a);
        }
        ops.push_back(solids.op(QRect(70, 50, 10, 10), QColor(0, 0, 255, 128)));
        ops.push_back(solids.op(QRect(70, 50, 10, 10), QColor(0, 0, 255, 128)));
        if (frame % 10 < 5) ops.push_back(solids.op(QRect(x(rng), y(rng), 30, 3), Qt::red));
        turned.zRotation = 0.05 * (frame / 4);
        collectDrawOps(turned, c.size.height(), QTransform(), ops);
        if (frame == 60) damage.invalidate();
        f.draw(ops, damage);
        ASSERT_EQ(f.screen, Frames::fresh(c.size, ops)) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenMatchesFrame,
    ::testing::Values(DamageCase{"tiles32", QSize(320, 200), 32, 0.25},
                      DamageCase{"tilesNotDividingTheFrame", QSize(203, 151), 16, 0.5},
                      DamageCase{"singlePixelTiles", QSize(90, 70), 1, 1.0},
                      DamageCase{"wholeFrameAlways", QSize(120, 80), 32, -1.0},
                      DamageCase{"tilesLargerThanTheFrame", QSize(50, 40), 64, 1.0},
                      // Rectangles cut into rows, and wider ones into columns too.
                      DamageCase{"throughABufferNarrowerThanTheFrame", QSize(320, 200), 16, 0.25, 200},
                      DamageCase{"throughABufferOfAFewRectangles", QSize(203, 151), 8, 0.5, 2000},
                      DamageCase{"throughABufferOfOnePixel", QSize(60, 40), 8, 0.5, 1},
                      DamageCase{"wholeFramesThroughABuffer", QSize(120, 80), 32, -1.0, 700}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameDamage, SendsOnlyWhatChangedInFewRectangles) {
    FrameDamage damage(QSize(256, 256), 32, 0.5);
    Frames f(QSize(256, 256));
    Solids s;
    const DrawOp pile = s.op(QRect(0, 200, 256, 40), Qt::white);
    ASSERT_EQ(f.draw({pile}, damage), std::vector<QRect>{QRect(0, 0, 256, 256)}); // first frame: all
    EXPECT_TRUE(f.draw({pile}, damage).empty()); // unmoved: nothing
    // A flake within one tile, then moved into the next: the tiles it left and entered.
    f.draw({pile, s.op(QRect(40, 40, 8, 8), Qt::white)}, damage);
    EXPECT_EQ(f.draw({pile, s.op(QRect(60, 40, 8, 8), Qt::white)}, damage),
              std::vector<QRect>{QRect(32, 32, 64, 32)});
    // A 2 × 2 block of tiles is one rectangle.
    f.draw({pile}, damage);
    EXPECT_EQ(f.draw({pile, s.op(QRect(100, 100, 40, 40), Qt::red)}, damage),
              std::vector<QRect>{QRect(96, 96, 64, 64)});
    // A flake crossing the pile: the tile it is in, not the whole pile.
    f.draw({pile}, damage);
    EXPECT_EQ(f.draw({pile, s.op(QRect(100, 210, 8, 8), Qt::red)}, damage),
              std::vector<QRect>{QRect(96, 192, 32, 32)});
    EXPECT_EQ(f.draw({pile}, damage), std::vector<QRect>{QRect(96, 192, 32, 32)});
    // The pile fading, or drawn from a new image, changes its tiles alone.
    EXPECT_EQ(f.draw({s.op(pile.rect, Qt::white, 0.5)}, damage),
              std::vector<QRect>{QRect(0, 192, 256, 64)});
    EXPECT_EQ(f.draw({s.op(pile.rect, Qt::cyan, 0.5)}, damage),
              std::vector<QRect>{QRect(0, 192, 256, 64)});
    EXPECT_EQ(f.screen, Frames::fresh(QSize(256, 256), {s.op(pile.rect, Qt::cyan, 0.5)}));
}

TEST(FrameDamage, RestackingChangesWhereTheTwoOverlap) {
    FrameDamage damage(QSize(256, 64), 32, 1.0);
    Frames f(QSize(256, 64));
    Solids s;
    const DrawOp back = s.op(QRect(0, 0, 256, 30), QColor(0, 0, 255, 200));
    const DrawOp front = s.op(QRect(100, 10, 10, 10), QColor(255, 0, 0, 200));
    const DrawOp aside = s.op(QRect(200, 40, 10, 10), Qt::white);
    f.draw({back, front, aside}, damage);
    EXPECT_EQ(f.draw({front, back, aside}, damage), std::vector<QRect>{QRect(96, 0, 32, 32)});
    EXPECT_EQ(f.screen, Frames::fresh(QSize(256, 64), {front, back, aside}));
    EXPECT_TRUE(f.draw({front, back, aside}, damage).empty());
}

TEST(FrameDamage, SendsTheWholeFrameOnceMostOfItChanged) {
    FrameDamage damage(QSize(200, 100), 20, 0.3);
    Frames f(QSize(200, 100));
    Solids s;
    f.draw({}, damage);
    EXPECT_EQ(f.draw({s.op(QRect(0, 0, 60, 100), Qt::white)}, damage),
              std::vector<QRect>{QRect(0, 0, 60, 100)});
    EXPECT_DOUBLE_EQ(damage.dirtyShare(), 0.3);
    EXPECT_FALSE(damage.sendsWhole());
    EXPECT_EQ(f.draw({s.op(QRect(0, 0, 61, 100), Qt::white)}, damage),
              std::vector<QRect>{QRect(0, 0, 200, 100)});
    EXPECT_TRUE(damage.sendsWhole());
    EXPECT_EQ(damage.dirtyShare(), 1);
}

TEST(FrameDamage, CountsWhatEachRectangleCostsBeyondItsPixels) {
    // 200 × 200 in tiles of 10: eight flakes, each in a row of tiles of its own,
    // are 800 pixels, 2 % of the frame.
    Solids s;
    std::vector<DrawOp> flakes;
    for (int i = 0; i < 8; ++i) flakes.push_back(s.op(QRect(20 * i + 1, 20 * i + 1, 8, 8), Qt::white));
    for (const auto& [rectPixels, whole] : {std::pair{0.0, false}, std::pair{1400.0, false},
                                            std::pair{1500.0, true}}) {
        FrameDamage damage(QSize(200, 200), 10, 0.3, rectPixels);
        Frames f(QSize(200, 200));
        f.draw({}, damage);
        // 800 + 8 × 1400 = 12000 pixels stay within 30 % of 40000; 800 + 8 × 1500 do not.
        EXPECT_EQ(f.draw(flakes, damage).size(), whole ? 1u : 8u) << rectPixels;
        EXPECT_EQ(f.screen, Frames::fresh(QSize(200, 200), flakes));
    }
}

// Clean tiles between two changed ones in a row are sent with them while they
// cost less than one more rectangle: with 350 pixels a rectangle and tiles of 10,
// gaps of up to three tiles.
TEST(FrameDamage, JoinsChangesAcrossGapsCheaperThanARectangle) {
    FrameDamage damage(QSize(200, 100), 10, 1.0, 350);
    Frames f(QSize(200, 100));
    Solids s;
    f.draw({}, damage);
    const std::vector<DrawOp> ops{s.op(QRect(2, 41, 6, 6), Qt::white),   // tile 0
                                  s.op(QRect(42, 41, 6, 6), Qt::white),  // tile 4: gap of 3
                                  s.op(QRect(92, 41, 6, 6), Qt::white),  // tile 9: gap of 4
                                  s.op(QRect(92, 71, 6, 6), Qt::white)}; // another row
    EXPECT_EQ(f.draw(ops, damage),
              (std::vector<QRect>{QRect(0, 40, 50, 10), QRect(90, 40, 10, 10), QRect(90, 70, 10, 10)}));
    EXPECT_EQ(f.screen, Frames::fresh(QSize(200, 100), ops));
}

// The floor: pixels the changed sprites cover, old and new places, each pixel once
// however many of them cover it; unchanged ones count nothing.
TEST(FrameDamage, FloorCountsTheChangedSpritesPixelsOnce) {
    FrameDamage damage(QSize(200, 100), 16, 1.0);
    damage.setMeasuringFloor(true);
    Frames f(QSize(200, 100));
    Solids s;
    const DrawOp still = s.op(QRect(150, 50, 20, 20), Qt::white);
    f.draw({still, s.op(QRect(10, 10, 10, 10), Qt::white)}, damage);
    // Moved by 5 to the right: 10 × 15 pixels, the overlap once; and a new 4 × 4 one
    // lying inside the old place.
    f.draw({still, s.op(QRect(15, 10, 10, 10), Qt::white), s.op(QRect(12, 12, 4, 4), Qt::red)},
           damage);
    EXPECT_EQ(damage.floorPixels(), 150);
    f.draw({still, s.op(QRect(15, 10, 10, 10), Qt::white), s.op(QRect(12, 12, 4, 4), Qt::red)},
           damage);
    EXPECT_EQ(damage.floorPixels(), 0);
    // The two gone (overlapping in 4 pixels) and a new one past the frame's edge, of
    // which only the part inside counts.
    f.draw({still, s.op(QRect(195, -5, 10, 10), Qt::white)}, damage);
    EXPECT_EQ(damage.floorPixels(), 100 + 16 - 4 + 25);
}

} // namespace
} // namespace snihoviia
