#pragma once

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QPainter>
#include <QPointF>

#include <optional>

namespace snihoviia {

// The one small drawing layer every picture of the program goes through: premultiplied
// RGBA bitmaps painted with antialiasing.

// A fully transparent w × h bitmap, or nothing when the size is unusable or the
// memory cannot be had.
std::optional<QImage> makeBitmap(int w, int h);

// An image over the pixels of `image`, to paint them through: a painter keeps its
// engine (a few KB) with the image it painted for as long as that lives, and the
// program keeps hundreds of small images. The view goes, and its engine with it.
QImage paintView(QImage& image);

// A painter on a bitmap with antialiasing on. With `yUp` the origin is the bottom-left
// corner and y grows upwards, as the program's drawing coordinates are given.
class BitmapPainter : public QPainter {
public:
    explicit BitmapPainter(QImage& image, bool yUp = true);
    ~BitmapPainter();

private:
    QImage view_;
};

// A radial gradient between a start circle and an end circle, with colours
// interpolated linearly between stops. Without `extendEnd` nothing is painted
// outside the end circle; with it the last colour continues (pad). Without
// `extendStart` nothing is painted inside the start circle.
void fillRadialGradient(QPainter& p, QPointF startCenter, double startRadius, QPointF endCenter,
                        double endRadius, const QGradientStops& stops, bool extendStart = false,
                        bool extendEnd = false);

// Draws `image` stretched into `rect` of a y-up frame (such as a BitmapPainter's), the
// image's first row along the rect's upper edge, so it appears the right way up.
void drawImageYUp(QPainter& p, const QRectF& rect, const QImage& image);

// A pen with round caps and joins; an empty dash list draws solid.
QPen roundPen(double width, const QColor& color, const QList<qreal>& dashes = {});

// An RGBA colour from components 0…1.
inline QColor rgba(double r, double g, double b, double a = 1.0) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(a));
}

} // namespace snihoviia
