/*
 * Turns a ledge's column heights into a picture. The heights are traced as closed polygons over a
 * flat baseline, the polygons are filled straight into a bitmap, and the bitmap becomes the
 * texture of the ledge's sprite. The dirty flag drives this: code that changes heights sets it,
 * and a redraw clears it and passes over ledges without it.
 */
#include "SnowScene.h"

#include "sprite/Bitmap.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace snihoviia {

// Heights grow upwards from 0 here. Each unbroken run of snowy columns becomes one closed polygon:
// a foot at its left edge, one point over each column's centre, a foot at its right edge.
QPainterPath pileOutline(const Surface& s) {
    QPainterPath path;
    const double width = s.x1 - s.x0;
    bool prevSnowy = false;
    for (int64_t c = 0; c < s.n; ++c) {
        // A column a window in front covers holds its snow undrawn until it is shed.
        const auto ci = static_cast<size_t>(c);
        const bool covered = !s.walled && s.cap.size() == s.h.size() && s.cap[ci] <= 0;
        const double hc = covered ? 0 : s.h[ci];
        const double left = static_cast<double>(c) * s.cw;
        if (hc > 0.15) {
            if (!prevSnowy) path.moveTo(left, 0);
            // The extra point of height matches the sprite, which redrawPiles() places one point
            // below the ledge line.
            path.lineTo(left + 0.5 * s.cw, hc + 1);
            // A run that reaches the last column has no bare column after it to close it.
            if (c == s.n - 1) {
                path.lineTo(width, 0);
                path.closeSubpath();
            }
            prevSnowy = true;
        } else {
            if (prevSnowy) {
                path.lineTo(left, 0);
                path.closeSubpath();
            }
            prevSnowy = false;
        }
    }
    return path;
}

namespace {

// Fills the region under each outline polygon with white at 97 % opacity. Every
// polygon is the graph of a function of x over the baseline, so each pixel column
// needs only the outline's height, sampled four times across the column for smooth
// slopes; rows below all samples are solid, rows above all of them stay clear.
// A painter's general polygon fill costs several times more for the same pixels.
void fillUnderOutline(QImage& img, const QPainterPath& outline, double scale) {
    const int w = img.width();
    const int h = img.height();
    constexpr int samples = 4;
    const double full = 0.97 * 255;
    uchar* bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    int i = 0;
    const int count = outline.elementCount();
    std::vector<QPointF> poly;
    while (i < count) {
        poly.clear();
        // Each move-to element starts a new polygon, so the path splits back into its runs of
        // snow.
        poly.emplace_back(outline.elementAt(i).x * scale, outline.elementAt(i).y * scale);
        for (++i; i < count && !outline.elementAt(i).isMoveTo(); ++i)
            poly.emplace_back(outline.elementAt(i).x * scale, outline.elementAt(i).y * scale);
        // With the closing point gone, front and back are the left and right feet and so give the
        // polygon's range in x.
        if (poly.size() > 1 && poly.back() == poly.front()) poly.pop_back(); // closing point
        if (poly.size() < 2) continue;
        const int first = std::max(0, static_cast<int>(std::floor(poly.front().x())));
        const int last = std::min(w - 1, static_cast<int>(std::ceil(poly.back().x())));
        // Samples run left to right, so the segment index only moves forward within a polygon.
        size_t seg = 0;
        for (int px = first; px <= last; ++px) {
            double heights[samples];
            double lo = 1e300, hi = 0;
            for (int k = 0; k < samples; ++k) {
                const double x = px + (k + 0.5) / samples;
                double v = 0;
                if (x >= poly.front().x() && x <= poly.back().x()) {
                    while (seg + 2 < poly.size() && poly[seg + 1].x() < x) ++seg;
                    const QPointF a = poly[seg], b = poly[seg + 1];
                    const double t = b.x() > a.x() ? (x - a.x()) / (b.x() - a.x()) : 1.0;
                    v = a.y() + (b.y() - a.y()) * std::clamp(t, 0.0, 1.0);
                }
                heights[k] = v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            const int rows = std::min(h, static_cast<int>(std::ceil(hi)));
            const int solid = std::min(rows, static_cast<int>(std::floor(lo)));
            // Multiplying by 0x01010101 repeats one byte in all four channels: white with its
            // alpha premultiplied, whatever the channel order.
            const auto opaque = static_cast<uint32_t>(full + 0.5) * 0x01010101u;
            // Bitmap rows run downwards, so filling starts at the bottom row and steps up by one
            // stride.
            uchar* pixel = bits + (h - 1) * stride + px * 4;
            for (int r = 0; r < rows; ++r, pixel -= stride) {
                uint32_t value = opaque;
                // An edge row is as opaque as the mean share of it the samples cover. With all
                // four heights at 3.4, rows 0 to 2 are solid and row 3 gets 247.35 × 0.4, rounded
                // to 99.
                if (r >= solid) {
                    double cover = 0;
                    for (double v : heights) cover += std::clamp(v - r, 0.0, 1.0);
                    value = static_cast<uint32_t>(full * cover / samples + 0.5) * 0x01010101u;
                }
                *reinterpret_cast<uint32_t*>(pixel) = value;
            }
        }
    }
}

} // namespace

void SnowScene::redrawPiles() {
    for (Surface* s : surfaces) {
        if (!s->dirty) continue;
        s->dirty = false;
        const double m = s->peak();
        // The same 0.15 limit as in the outline, below which no column would be drawn.
        if (m < 0.15) {
            s->node.hidden = true;
            continue;
        }
        const double pw = std::ceil((s->x1 - s->x0) * pixelScale);
        // Two points above the peak leave room for the raised outline and one spare.
        const double ph = std::ceil(std::ceil(m + 2) * pixelScale);
        // Put as a negation so that a NaN size is skipped too, before the casts to int.
        if (!(pw >= 1 && ph >= 1 && pw <= 1e9 && ph <= 1e9)) continue;
        auto img = makeBitmap(static_cast<int>(pw), static_cast<int>(ph));
        if (!img) continue;
        fillUnderOutline(*img, pileOutline(*s), pixelScale);
        ++pileDraws;
        s->node.texture = Texture::make(std::move(*img));
        s->node.size = QSizeF(pw / pixelScale, ph / pixelScale);
        // With H 800 and the ledge at y 300, the image's bottom edge is at 499; snow 5 high
        // reaches 6 in the image, hence 505, 5 above the ledge line at 500.
        s->node.position = QPointF(s->x0, H - (s->y + 1));
        s->node.hidden = false;
    }
}

} // namespace snihoviia
