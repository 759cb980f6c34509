/*
 * Checks how the snow heights of a ledge become an outline path and then a sprite image. One test
 * calls pileOutline() directly; the others use PileFixture, whose set() replaces the drift's
 * columns and marks it dirty, then call redrawPiles() and look at the sprite, the dirty flag and
 * the pileDraws count. Heights and widths are in points, while the images hold two pixels to a
 * point.
 */
#include "SceneFixture.h"

#include <QPainterPath>

using namespace snihoviia;
using namespace snihoviia::test;

namespace {

// A scene with no snow and only the drift, whose heights the test sets.
struct PileFixture {
    // Must stay declared before drift: members are initialised in this order, and init() steps the
    // scenario to get the drift.
    Scenario sim{{1200, 900}, 2, 1, 0, quietSettings};
    Surface& drift;
    PileFixture() : drift(init(sim)) {}
    static Surface& init(Scenario& sim) {
        sim.step();
        return *sim.scene->surfById.at(0);
    }
    void set(std::vector<double> heights, double width) {
        // Read before the move below empties heights. The list must not be empty, as cw is the
        // width divided by this count.
        drift.n = static_cast<int64_t>(heights.size());
        drift.h = std::move(heights);
        drift.cap.assign(drift.h.size(), 100);
        drift.x0 = 0;
        drift.x1 = width;
        drift.cw = width / static_cast<double>(drift.n);
        drift.dirty = true;
    }
};

QString pathText(const QPainterPath& p) {
    QString out;
    for (int i = 0; i < p.elementCount(); ++i) {
        const auto e = p.elementAt(i);
        out += QString::asprintf("%s(%g,%g) ", e.isMoveTo() ? "M" : "L", e.x, e.y);
    }
    return out.trimmed();
}

} // namespace

TEST(Piles, OutlineIsOnePolygonPerSnowyStretch) {
    Surface s(1);
    s.n = 5;
    s.cw = 3;
    s.x1 = 15;
    s.h = {0, 5, 5, 0, 5};
    // Each stretch starts and ends at height 0 on its outer column edges, with one point per
    // column at its centre, 1 above its height. Columns 1 and 2 span 3 to 9, so their centres are
    // 4.5 and 7.5 and a height of 5 is drawn at 6.
    EXPECT_EQ(pathText(pileOutline(s)),
              "M(3,0) L(4.5,6) L(7.5,6) L(9,0) L(3,0) M(12,0) L(13.5,6) L(15,0) L(12,0)");
    s.h = {5, 0, 0, 0, 0};
    EXPECT_TRUE(pathText(pileOutline(s)).startsWith("M(0,0) L(1.5,6) L(3,0)"));
}

TEST(Piles, ImageSizesAndPlacement) {
    PileFixture f;
    std::vector<double> h(100, 0);
    h[50] = 10.3;
    f.set(h, 300);
    const int64_t before = f.sim.scene->pileDraws;
    f.sim.scene->redrawPiles();
    EXPECT_EQ(f.sim.scene->pileDraws, before + 1);
    const Sprite& node = f.drift.node;
    ASSERT_TRUE(node.texture);
    // 300 points give 600 pixels across; the peak gives ⌈10.3 + 2⌉ = 13 points, so 26 pixels.
    EXPECT_EQ(node.texture->image().size(), QSize(600, 26));
    EXPECT_EQ(node.size, QSizeF(300, 13));
    EXPECT_EQ(node.position, QPointF(0, 900 - (900 + 1)));
    EXPECT_FALSE(node.hidden);
    EXPECT_FALSE(f.drift.dirty);
}

TEST(Piles, PeakOfExactlyPointFifteenDrawsAClearImage) {
    PileFixture f;
    f.set(std::vector<double>(10, 0.15), 30);
    f.sim.scene->redrawPiles();
    const QImage& img = f.drift.node.texture->image();
    EXPECT_EQ(img.size(), QSize(60, 6));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ASSERT_EQ(qAlpha(img.pixel(x, y)), 0);
    EXPECT_FALSE(f.drift.node.hidden);
}

TEST(Piles, PixelsFollowTheHeights) {
    PileFixture f;
    std::vector<double> h(40, 0);
    // Columns are 120 / 40 = 3 points wide, so the snow spans 30 to 90 points, or pixels 60 to
    // 180. Pixel 120 is its middle and pixel 10 lies well outside.
    for (int c = 10; c < 30; ++c) h[c] = 8;
    f.set(h, 120);
    f.sim.scene->redrawPiles();
    const QImage& img = f.drift.node.texture->image();
    ASSERT_EQ(img.height(), 20); // ⌈8 + 2⌉ points at scale 2
    const int bottom = img.height() - 1;
    EXPECT_EQ(qAlpha(img.pixel(60 * 2 / 1, bottom)), 247) << "white at 97 %";
    EXPECT_EQ(qAlpha(img.pixel(10, bottom)), 0) << "left of the stretch";
    EXPECT_EQ(qAlpha(img.pixel(120, img.height() - 2 * 8)), 247) << "inside, below the top";
    EXPECT_EQ(qAlpha(img.pixel(120, 0)), 0) << "above the drawn top (9 points)";
}

TEST(Piles, MeltedLedgeHidesItsSpriteOnce) {
    PileFixture f;
    f.set(std::vector<double>(10, 3), 30);
    f.sim.scene->redrawPiles();
    ASSERT_FALSE(f.drift.node.hidden);
    // A peak of 0.1 hides the sprite without drawing, so pileDraws must not move, whereas 0.15
    // still gets an image.
    f.set(std::vector<double>(10, 0.1), 30);
    const int64_t draws = f.sim.scene->pileDraws;
    f.sim.scene->redrawPiles();
    EXPECT_TRUE(f.drift.node.hidden);
    EXPECT_FALSE(f.drift.dirty);
    EXPECT_EQ(f.sim.scene->pileDraws, draws);
    f.drift.h[0] = 5; // not dirty: left alone
    f.sim.scene->redrawPiles();
    EXPECT_TRUE(f.drift.node.hidden);
}

TEST(Piles, ZeroWidthLedgeIsSkipped) {
    PileFixture f;
    f.set(std::vector<double>(4, 3), 0);
    f.sim.scene->redrawPiles();
    EXPECT_FALSE(f.drift.dirty);
    EXPECT_TRUE(f.drift.node.hidden);
}
