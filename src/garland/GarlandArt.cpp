#include "GarlandArt.h"

#include "BulbArt.h"
#include "FirTile.h"
#include "GarlandLayout.h"
#include "sprite/Bitmap.h"

#include <cmath>

namespace snihoviia::GarlandArt {

namespace {

// Whole pixels for a length in pixels, or -1 when no bitmap could have that many.
int pixels(double length) {
    const double px = std::ceil(length);
    return px >= 1 && px < 1048576 ? static_cast<int>(px) : -1;
}

// The fir strip, in points with the origin at the bottom-left: every run gets whole
// copies of the seamless tile, stretched or squeezed to fit it exactly.
void drawFirStrip(QPainter& p, const std::vector<RunLayout>& runs, const QImage& tile) {
    // Without antialiasing neighbouring copies share their edge pixels exactly instead of
    // both painting them half-covered, which would show a faint seam.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const RunLayout& r : runs)
        for (int i = 0; i < r.tiles; ++i)
            drawImageYUp(p, QRectF((r.a + i * r.step) * size, 0, r.step * size, height), tile);
    p.setRenderHint(QPainter::Antialiasing, true);
}

} // namespace

std::optional<QImage> image(double width, const std::vector<Run>& runs, uint32_t seed, bool lights,
                            bool fir, double scale) {
    if (!lights && !fir) return std::nullopt;
    const int w = pixels(width * scale), h = pixels(height * scale);
    if (w < 1 || h < 1) return std::nullopt;
    std::optional<QImage> bitmap = makeBitmap(w, h);
    if (!bitmap) return std::nullopt;

    const std::vector<RunLayout> drawn = layoutRuns(width, runs, seed, lights, fir);
    const std::optional<QImage> tile = fir ? cachedFirTile(scale) : std::nullopt;
    if (drawn.empty()) return std::nullopt;
    {
        BitmapPainter p(*bitmap);
        p.scale(scale, scale);
        if (tile) drawFirStrip(p, drawn, *tile);

        // Into the design frame: design units, y down, the ledge line 38 units above the
        // picture's bottom.
        p.scale(size, size);
        p.translate(0, designEdge);
        p.scale(1, -1);
        for (const RunLayout& r : drawn) {
            for (const Bulb& b : r.bulbs)
                drawGlow(p, b);
            // With the fir strip the twigs carry the bulbs and no wire is needed.
            if (!fir) drawWire(p, r.bulbs);
            for (const Bulb& b : r.bulbs)
                drawBulb(p, b);
        }
    }
    return bitmap;
}

} // namespace snihoviia::GarlandArt
