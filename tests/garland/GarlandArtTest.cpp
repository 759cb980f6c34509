#include "Pixels.h"

#include "garland/GarlandArt.h"
#include "garland/GarlandLayout.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

using namespace snihoviia;
using namespace snihoviia::test;

TEST(GarlandImage, WhenNothingIsDrawn) {
    struct Case {
        const char* name;
        double width;
        std::vector<GarlandArt::Run> runs;
        bool lights, fir;
        double scale;
        bool drawn;
    } cases[] = {
        {"both switches off", 300, {{0, 300}}, false, false, 2, false},
        {"no runs, lights", 300, {}, true, false, 2, false},
        {"no runs, fir", 300, {}, false, true, 2, false},
        {"single run of 37 points", 37, {{0, 37}}, true, true, 2, false},
        {"single run of 38 points", 38, {{0, 38}}, true, true, 2, true},
        {"38 points of fir alone", 38, {{0, 38}}, false, true, 2, true},
        {"only short runs", 300, {{0, 30}, {40, 70}, {80, 116}}, true, false, 2, false},
        {"zero width", 0, {{0, 300}}, true, true, 2, false},
        {"zero scale", 300, {{0, 300}}, true, true, 0, false},
        {"scale not a number", 300, {{0, 300}}, true, true, std::nan(""), false},
        {"too many pixels", 300000, {{0, 300000}}, true, false, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GarlandArt::image(c.width, c.runs, 3, c.lights, c.fir, c.scale).has_value(),
                  c.drawn)
            << c.name;
}

TEST(GarlandImage, PixelSize) {
    struct Case {
        double width, scale;
        int w, h;
    } cases[] = {
        {1440, 2, 2880, 56}, {532, 3, 1596, 83}, {100.3, 1.5, 151, 42}, {4001, 1, 4001, 28}};
    for (const Case& c : cases) {
        const auto img = GarlandArt::image(c.width, {{0, c.width}}, 1, true, false, c.scale);
        ASSERT_TRUE(img) << c.width;
        EXPECT_EQ(img->size(), QSize(c.w, c.h)) << c.width << " at " << c.scale;
        EXPECT_EQ(img->format(), QImage::Format_ARGB32_Premultiplied);
    }
}

// Every bulb's glass shows its own colour where the shading passes through it
// (0.66 of the way out, just above the tip), at the place the layout gives.
TEST(GarlandImage, BulbsShowTheirGlassWhereTheLayoutPutsThem) {
    const double scale = 4;
    const std::vector<GarlandArt::Run> runs{{0, 300}, {330, 520}};
    for (bool fir : {false, true}) {
        const QImage img = *GarlandArt::image(520, runs, 7, true, fir, scale);
        const auto layout = layoutRuns(520, runs, 7, true, fir);
        int bulbs = 0;
        for (const RunLayout& r : layout)
            for (const Bulb& b : r.bulbs) {
                const double lx = -0.17, ly = 13.8; // in the bulb's own tilted frame
                const double x = b.x + lx * std::cos(b.tilt) - ly * std::sin(b.tilt);
                const double y = b.y + lx * std::sin(b.tilt) + ly * std::cos(b.tilt);
                EXPECT_LE(colourDistance(designPixel(img, scale, x, y), glassColour(b.colour)), 14)
                    << "bulb at " << b.x << (fir ? " on fir" : "");
                ++bulbs;
            }
        EXPECT_EQ(bulbs, 17 + 11);
    }
}

TEST(GarlandImage, WireOnlyWithoutFir) {
    const double scale = 4;
    const std::vector<GarlandArt::Run> run{{0, 300}};
    const QImage lights = *GarlandArt::image(300, run, 4, true, false, scale);
    const QImage both = *GarlandArt::image(300, run, 4, true, true, scale);
    const QImage fir = *GarlandArt::image(300, run, 4, false, true, scale);
    const auto bulbs = layoutRuns(300, run, 4, true, false)[0].bulbs;
    // The dark core, or a light dash (alpha 0.8) over it.
    const QColor core = QColor::fromRgbF(0.05f, 0.15f, 0.09f);
    const QColor dash = QColor::fromRgbF(0.17f, 0.39f, 0.258f);

    // Whether a point lies outside every glow (radius 14 around the middle of the glass).
    auto clearOfGlows = [](const std::vector<Bulb>& bs, double x, double y) {
        for (const Bulb& b : bs)
            if (std::hypot(x - (b.x - 9 * std::sin(b.tilt)), y - (b.y + 9 * std::cos(b.tilt))) <
                14.5)
                return false;
        return true;
    };
    // The lowest point of the sag between two bulbs. With fir the bulbs hang 1.4 units
    // lower, and so would a wire.
    const auto firBulbs = layoutRuns(300, run, 4, true, true)[0].bulbs;
    int probed = 0;
    for (size_t k = 0; k + 1 < bulbs.size(); ++k) {
        const double x = (bulbs[k].x + bulbs[k + 1].x) / 2;
        const double y = (bulbs[k].y + bulbs[k + 1].y) / 2 + 1.3;
        const QColor onWire = designPixel(lights, scale, x, y);
        EXPECT_EQ(onWire.alpha(), 255) << "between bulbs " << k << " and " << k + 1;
        EXPECT_LE(std::min(colourDistance(onWire, core), colourDistance(onWire, dash)), 24) << k;
        const double yFir = (firBulbs[k].y + firBulbs[k + 1].y) / 2 + 1.3;
        if (!clearOfGlows(firBulbs, x, yFir - 1) || !clearOfGlows(firBulbs, x, yFir + 1)) continue;
        ++probed;
        for (double dy : {-0.5, 0.0, 0.5})
            EXPECT_EQ(designPixel(both, scale, x, yFir + dy), designPixel(fir, scale, x, yFir + dy))
                << k;
    }
    EXPECT_GE(probed, 5);
    // Past the first and last bulb the wire runs on for 6 units, and no further.
    const Bulb& first = bulbs.front();
    const Bulb& last = bulbs.back();
    EXPECT_EQ(designPixel(lights, scale, first.x - 5, first.y - 0.5).alpha(), 255);
    EXPECT_EQ(designPixel(lights, scale, last.x + 5, last.y - 0.5).alpha(), 255);
    EXPECT_LT(designPixel(lights, scale, first.x - 8, first.y - 0.6).alpha(), 128);
}

TEST(GarlandImage, FirStripFillsTheInsetRunsWithoutSeams) {
    const double scale = 2;
    const std::vector<GarlandArt::Run> runs{{100, 400}, {450, 700}};
    const QImage img = *GarlandArt::image(800, runs, 1, false, true, scale);
    const auto layout = layoutRuns(800, runs, 1, false, true);
    for (int col = 0; col < img.width(); ++col) {
        const double x = col / (GarlandArt::size * scale) + 0.5 / (GarlandArt::size * scale);
        bool inside = false;
        for (const RunLayout& r : layout)
            inside = inside || (x > r.a && x < r.b);
        if (!inside) {
            EXPECT_EQ(columnAlpha(img, col), 0) << "column " << col;
        }
    }
    // Where two stretched copies of the tile meet, no pixel between two opaque neighbours
    // is left see-through (as two half-covered edges painted over each other would be).
    auto seeThrough = [&](int col) {
        int n = 0;
        for (int row = 0; row < img.height(); ++row)
            n += qAlpha(img.pixel(col - 1, row)) == 255 && qAlpha(img.pixel(col + 1, row)) == 255 &&
                 qAlpha(img.pixel(col, row)) < 230;
        return n;
    };
    int joints = 0;
    for (const RunLayout& r : layout)
        for (int i = 1; i < r.tiles; ++i, ++joints) {
            const int joint = int((r.a + i * r.step) * GarlandArt::size * scale);
            for (int col = joint - 1; col <= joint + 1; ++col)
                EXPECT_LE(seeThrough(col), 1) << "joint near column " << joint;
        }
    EXPECT_EQ(joints, 4); // three tiles on each run
    EXPECT_EQ(layout[0].tiles, 3);
}

TEST(GarlandImage, PictureHangsFromTheLedgeLine) {
    const double scale = 3;
    for (int mode = 1; mode <= 3; ++mode) {
        const QImage img = *GarlandArt::image(300, {{0, 300}}, 2, mode & 1, mode & 2, scale);
        double weighted = 0, total = 0;
        for (int row = 0; row < img.height(); ++row)
            for (int col = 0; col < img.width(); ++col) {
                weighted += double(qAlpha(img.pixel(col, row))) * (row + 0.5);
                total += qAlpha(img.pixel(col, row));
            }
        // Mean depth below the ledge line in design units: twigs and bulbs hang a few
        // units below it (upside down they would sit some 15 units lower).
        const double ledgeRow = img.height() - GarlandArt::designEdge * GarlandArt::size * scale;
        const double depth = (weighted / total - ledgeRow) / (GarlandArt::size * scale);
        EXPECT_GT(depth, 2) << "mode " << mode;
        EXPECT_LT(depth, 12) << "mode " << mode;
        // Nothing reaches the picture's left end: the run is inset by 6 units.
        EXPECT_EQ(columnAlpha(img, 0), 0) << "mode " << mode;
        EXPECT_EQ(img.pixelColor(img.width() / 2, 0).alpha(), 0) << "mode " << mode;
    }
}

TEST(GarlandImage, SameInEveryRun) {
    // Golden hashes of Qt 6.4's rendering (Debian 12): the lights' random sequence, the
    // layout and the drawing all show here, as does a fir tile taken from the cache.
    const std::vector<GarlandArt::Run> runs{{0, 220}, {260, 600}};
    const uint64_t golden[] = {0x63d03afa9437ac4full, 0x9b9b9c5cdcff8d6full, 0x4d233ec8b5fcb6c7ull};
    for (int mode = 1; mode <= 3; ++mode) {
        const bool lights = mode & 1, fir = mode & 2;
        for (int call = 0; call < 2; ++call) {
            const auto img = GarlandArt::image(600, runs, 42, lights, fir, 2);
            ASSERT_TRUE(img);
            EXPECT_EQ(pixelHash(*img), golden[mode - 1])
                << "mode " << mode << ", call " << call << ": 0x" << std::hex << pixelHash(*img);
        }
    }
}

TEST(GarlandImage, SeedChangesTheLightsButNotTheFir) {
    const std::vector<GarlandArt::Run> runs{{0, 220}, {260, 600}};
    EXPECT_EQ(*GarlandArt::image(600, runs, 1, false, true, 2),
              *GarlandArt::image(600, runs, 2, false, true, 2));
    EXPECT_NE(*GarlandArt::image(600, runs, 1, true, false, 2),
              *GarlandArt::image(600, runs, 2, true, false, 2));
    EXPECT_NE(*GarlandArt::image(600, runs, 1, true, false, 2),
              *GarlandArt::image(600, runs, 6, true, false, 2))
        << "seeds with the same colour start still differ in jitter and tilt";
}

namespace {

// Whether a design point lies within `r` of any glow centre but `except`'s.
bool nearAGlow(const std::vector<Bulb>& bulbs, double x, double y, double r,
               const Bulb* except = nullptr) {
    for (const Bulb& b : bulbs)
        if (&b != except &&
            std::hypot(x - (b.x - 9 * std::sin(b.tilt)), y - (b.y + 9 * std::cos(b.tilt))) < r)
            return true;
    return false;
}

// The wire as it is laid: 6 units in from above the first bulb, a sag of 2.6 between
// each pair, 6 units out past the last.
QPainterPath wirePath(const std::vector<Bulb>& b) {
    QPainterPath path(QPointF(b.front().x - 6, b.front().y - 0.6));
    path.lineTo(b.front().x, b.front().y);
    for (size_t k = 0; k + 1 < b.size(); ++k)
        path.quadTo(QPointF((b[k].x + b[k + 1].x) / 2, (b[k].y + b[k + 1].y) / 2 + 2.6),
                    QPointF(b[k + 1].x, b[k + 1].y));
    path.lineTo(b.back().x + 6, b.back().y - 0.6);
    return path;
}

} // namespace

// The wire is a dark core 1.7 units wide under a translucent light strand 0.55 wide,
// dashed 2.2 on and 2.2 off along the whole wire from its start.
TEST(GarlandImage, WireCoreWidthAndDashedStrand) {
    const double scale = 8; // 4.8 pixels a design unit
    const std::vector<GarlandArt::Run> run{{0, 300}};
    const QImage img = *GarlandArt::image(300, run, 4, true, false, scale);
    const auto bulbs = layoutRuns(300, run, 4, true, false)[0].bulbs;
    const QPainterPath wire = wirePath(bulbs);
    const QColor core = QColor::fromRgbF(0.05f, 0.15f, 0.09f);
    const QColor strand = QColor::fromRgbF(0.17f, 0.39f, 0.258f); // 0.8 over the core
    int dashes = 0, gaps = 0;
    for (double s = 0; s < wire.length(); s += 0.25) {
        const double phase = std::fmod(s, 4.4);
        // Round caps reach 0.275 past each dash end; stay clear of the ends.
        const bool inDash = phase > 0.5 && phase < 1.7;
        const bool inGap = phase > 2.9 && phase < 3.7;
        if (!inDash && !inGap) continue;
        const qreal at = wire.percentAtLength(s);
        const QPointF p = wire.pointAtPercent(at);
        const QPointF q = wire.pointAtPercent(std::min<qreal>(1, at + 1e-4)) -
                          wire.pointAtPercent(std::max<qreal>(0, at - 1e-4));
        const QPointF n = QPointF(-q.y(), q.x()) / std::hypot(q.x(), q.y());
        if (nearAGlow(bulbs, p.x(), p.y(), 16)) continue;
        const QColor centre = designPixel(img, scale, p.x(), p.y());
        EXPECT_LE(colourDistance(centre, inDash ? strand : core), 20)
            << (inDash ? "dash" : "gap") << " at " << s;
        for (double side : {-0.6, 0.6}) {
            const QPointF c = p + n * side;
            EXPECT_LE(colourDistance(designPixel(img, scale, c.x(), c.y()), core), 20)
                << "core beside the strand at " << s;
        }
        for (double side : {-1.2, 1.2}) {
            const QPointF c = p + n * side;
            EXPECT_LT(designPixel(img, scale, c.x(), c.y()).alpha(), 30)
                << "outside the core at " << s;
        }
        (inDash ? dashes : gaps)++;
    }
    EXPECT_GT(dashes, 30);
    EXPECT_GT(gaps, 15);
}

// A glow is a disc of radius 14 around the middle of the glass: alpha 0.5 at the
// centre, 0.2 at 0.45 of the radius (6.3 units), 0 at the rim, linear in between, in
// the bulb's own colour from 0.45 outwards.
TEST(GarlandImage, GlowRadiusAndStops) {
    const double scale = 8;
    const std::vector<GarlandArt::Run> run{{0, 300}};
    const QImage img = *GarlandArt::image(300, run, 9, true, false, scale);
    const auto bulbs = layoutRuns(300, run, 9, true, false)[0].bulbs;
    struct Probe {
        double r;
        double alpha; // of 255
    };
    // 0.5 − 0.3 × 5.5 / 6.3; 0.2 × (14 − r) / 7.7 beyond 6.3.
    const Probe probes[] = {{5.5, 60.7}, {7, 46.4}, {10, 26.5}, {13, 6.6}, {14.6, 0}};
    int probed = 0;
    for (const Bulb& b : bulbs) {
        const double gx = b.x - 9 * std::sin(b.tilt), gy = b.y + 9 * std::cos(b.tilt);
        for (double dir : {-1.0, 1.0}) {
            for (const Probe& p : probes) {
                const double x = gx + dir * p.r;
                if (nearAGlow(bulbs, x, gy, 14.5, &b)) continue;
                const QColor px = designPixel(img, scale, x, gy);
                EXPECT_NEAR(px.alpha(), p.alpha, 5) << "bulb at " << b.x << ", r " << dir * p.r;
                if (p.r == 7) {
                    const QColor glass = glassColour(b.colour);
                    EXPECT_LE(std::max({std::abs(px.red() - glass.red()),
                                        std::abs(px.green() - glass.green()),
                                        std::abs(px.blue() - glass.blue())}),
                              16)
                        << "bulb at " << b.x;
                }
                ++probed;
            }
        }
    }
    EXPECT_GT(probed, 40);
}
