#include "FirTile.h"

#include "GarlandArt.h"
#include "Lcg.h"
#include "sprite/Bitmap.h"

#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <span>

namespace snihoviia {

namespace {

using GarlandArt::designEdge;
using GarlandArt::designHeight;
using GarlandArt::size;
using GarlandArt::tileWidth;

struct Needle {
    QColor color;
    double width;
};

const Needle backPalette[] = {{rgba(0.04, 0.20, 0.12), 0.9}, {rgba(0.08, 0.30, 0.17), 0.85}};
const Needle frontPalette[] = {
    {rgba(0.11, 0.38, 0.21), 0.8}, {rgba(0.19, 0.50, 0.29), 0.75}, {rgba(0.40, 0.68, 0.44), 0.65}};

constexpr double segmentLength = 1.25; // design units of spine per needle pair
constexpr double shadowDrop = 1.8;     // design units the shadow lies below the twigs

// The sag of the twigs' base line: 2.5 at the tile's edges, 6.0 in its middle.
double base(double x) {
    const double s = std::sin(std::numbers::pi * x / tileWidth);
    return 3.5 * s * s + 2.5;
}

// Palette entry for a draw u: the first colours are the common ones.
size_t pick(double u, size_t entries) {
    if (entries == 2) return u < 0.6 ? 0 : 1;
    return u < 0.42 ? 0 : u < 0.86 ? 1 : 2;
}

struct TwigPaths {
    QPainterPath spine;
    std::vector<QPainterPath> needles; // one per palette entry
};

TwigPaths twigPaths(const Twig& twig, size_t entries) {
    TwigPaths out{QPainterPath(twig.p), std::vector<QPainterPath>(entries)};
    const int segs = twigSegments(twig.length);
    QPointF cur = twig.p;
    double a = twig.angle;
    Lcg t{twig.seed};
    for (int i = 0; i < segs; ++i) {
        a += (t.next() - 0.5) * 0.08 + 0.012; // slow curl
        cur += segmentLength * QPointF(std::cos(a), std::sin(a));
        out.spine.lineTo(cur);
        // Needles shorten from about 7.2 units at the base towards 3.8 at the tip.
        const double len = (7.2 - 3.4 * i / segs) * (0.8 + 0.4 * t.next());
        for (double side : {-1.0, 1.0}) {
            const double d = 0.62 + 0.35 * t.next();
            QPainterPath& path = out.needles[pick(t.next(), entries)];
            path.moveTo(cur);
            path.lineTo(cur + len * QPointF(std::cos(a + side * d), std::sin(a + side * d)));
        }
    }
    return out;
}

void drawShadow(QPainter& p, const Twig& twig, std::span<const Needle> palette) {
    const TwigPaths paths = twigPaths(twig, palette.size());
    QPainterPath all;
    for (const QPainterPath& n : paths.needles)
        all.addPath(n);
    p.strokePath(all, roundPen(1.9, rgba(0, 0, 0, 0.16)));
}

void drawTwig(QPainter& p, const Twig& twig, std::span<const Needle> palette) {
    const TwigPaths paths = twigPaths(twig, palette.size());
    p.strokePath(paths.spine, roundPen(0.9, rgba(0.24, 0.22, 0.12)));
    for (size_t j = 0; j < palette.size(); ++j)
        p.strokePath(paths.needles[j], roundPen(palette[j].width, palette[j].color));
}

// Draws the list at offsets -150, 0 and +150 so twigs crossing one edge of the tile come
// back in at the other and copies of the tile join without a seam.
template <typename Draw>
void threeTimes(QPainter& p, const std::vector<Twig>& twigs, double dy, Draw draw) {
    for (double offset : {-tileWidth, 0.0, tileWidth}) {
        p.save();
        p.translate(offset, dy);
        for (const Twig& t : twigs)
            draw(t);
        p.restore();
    }
}

} // namespace

int twigSegments(double length) {
    const int segs = static_cast<int>(length / segmentLength);
    return segs < 4 ? 3 : segs;
}

TwigLists makeTwigs() {
    TwigLists out;
    Lcg g{7};
    // Sideways back twigs, alternately pointing right and left.
    int n = 0;
    for (double x = 0; x < tileWidth; x += 6.5, ++n) {
        const double u1 = g.next(), u2 = g.next();
        const QPointF p(x + 3 * (u1 - 0.5), base(x) + 2.4 * (u2 - 0.5));
        double angle = 1.15 * g.next() - 0.3;
        if (n % 2 == 1) angle = std::numbers::pi - angle;
        const double length = 8 * g.next() + 13;
        out.back.push_back({p, angle, length, g.s});
    }
    // Hanging back twigs at irregular gaps.
    for (double x = 6; x < tileWidth - 6;) {
        const double angle = std::numbers::pi / 2 + 0.9 * (g.next() - 0.5);
        const double length = 5 * g.next() + 8;
        out.back.push_back({QPointF(x, base(x)), angle, length, g.s});
        x += 8 * g.next() + 19;
    }
    // Front twigs, the first one pointing left.
    n = 1;
    for (double x = 3; x < tileWidth; x += 7.5, ++n) {
        const double u1 = g.next(), u2 = g.next();
        const QPointF p(x + 3 * (u1 - 0.5), base(x) + 1.8 * (u2 - 0.5));
        double angle = 0.85 * g.next() - 0.2;
        if (n % 2 == 1) angle = std::numbers::pi - angle;
        const double length = 7 * g.next() + 10;
        out.front.push_back({p, angle, length, g.s});
    }
    return out;
}

std::optional<QImage> firTile(double scale) {
    const double wpx = std::ceil(tileWidth * size * scale);
    const double hpx = std::ceil(designHeight * size * scale);
    // Beyond 2^20 pixels a side no bitmap is made anyway; the bound keeps the casts defined.
    if (!(wpx >= 1 && hpx >= 1 && wpx < 1048576 && hpx < 1048576)) return std::nullopt;
    std::optional<QImage> bitmap = makeBitmap(static_cast<int>(wpx), static_cast<int>(hpx));
    if (!bitmap) return std::nullopt;
    {
        BitmapPainter p(*bitmap);
        p.scale(wpx / tileWidth, size * scale);
        p.translate(0, designEdge);
        p.scale(1, -1);
        const TwigLists twigs = makeTwigs();
        threeTimes(p, twigs.back, shadowDrop,
                   [&](const Twig& t) { drawShadow(p, t, backPalette); });
        threeTimes(p, twigs.back, 0, [&](const Twig& t) { drawTwig(p, t, backPalette); });
        threeTimes(p, twigs.front, 0, [&](const Twig& t) { drawTwig(p, t, frontPalette); });
    }
    return bitmap;
}

} // namespace snihoviia
