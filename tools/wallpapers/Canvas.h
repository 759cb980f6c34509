#pragma once

#include "sprite/Bitmap.h"

#include <QImage>
#include <QPainter>

#include <cstdint>

namespace art {

// Every scene is laid out on a 3840 × 2160 plane of logical units, y downwards, and
// painted at whatever pixel size is asked for (the collection at 3840 × 2160, previews
// and tests smaller).
inline constexpr double planeWidth = 3840, planeHeight = 2160;

struct Canvas {
    explicit Canvas(int width, int height);
    int width, height;
    double unit;  // pixels per logical unit
    QImage image; // the picture being painted, opaque premultiplied ARGB

    // A fully transparent bitmap of the canvas size, to paint one layer into.
    QImage layer() const;
};

// A painter in logical units over a bitmap of the canvas size.
class Paint : public snihoviia::BitmapPainter {
  public:
    Paint(QImage& target, const Canvas& c);
};

// Lays `src` over `dst` (same size) with the given mode and opacity.
void over(QImage& dst, const QImage& src,
          QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver,
          double opacity = 1.0);

// A soft round light: colour at the centre falling off like a Gaussian to nothing at r.
// Paint it with CompositionMode_Plus for light that adds up.
void glow(QPainter& p, QPointF centre, double r, const QColor& colour);
// The same squeezed into an ellipse (rx across, ry down).
void glow(QPainter& p, QPointF centre, double rx, double ry, const QColor& colour);

// Gaussian blur of a premultiplied bitmap, sigma in pixels (three box passes; large
// radii work on a reduced copy).
void blur(QImage& img, double sigma);

// Film grain: every channel moved by a normal deviate of `sigma` levels (0…255), which
// also breaks up the bands of slow gradients in 8 bits.
void grain(QImage& img, double sigma, std::uint32_t seed);

// Darkens towards the corners by up to `strength` (0…1).
void vignette(QImage& img, double strength);

} // namespace art
