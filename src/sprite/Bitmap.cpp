/*
 * Creates cleared premultiplied bitmaps and sets up painters, gradients and pens for drawing on
 * them. A BitmapPainter paints through a view that borrows the image's pixels, so the image has to
 * outlive the painter. By default it turns the y axis upwards, and drawImageYUp() undoes that turn
 * for a single picture.
 */
#include "Bitmap.h"

#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace snihoviia {

std::optional<QImage> makeBitmap(int w, int h) {
    // At most 32768 pixels a side and 2^26 pixels (256 MB) in all, whatever asks.
    if (w < 1 || h < 1 || w > 32768 || h > 32768) return std::nullopt;
    // 8192 × 8192 is exactly 2^26 and passes; 32768 × 2049 is refused although both sides are
    // within bounds.
    if (static_cast<long long>(w) * h > (1ll << 26)) return std::nullopt;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return std::nullopt;
    // A new QImage holds uninitialised memory, so it has to be cleared before use.
    img.fill(Qt::transparent);
    return img;
}

QImage paintView(QImage& image) {
    // bits() detaches first: if the pixels were shared with another QImage, `image` gets its own
    // copy and the other stays unchanged.
    QImage view(image.bits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    view.setDevicePixelRatio(image.devicePixelRatio());
    return view;
}

BitmapPainter::BitmapPainter(QImage& image, bool yUp) : view_(paintView(image)) {
    begin(&view_);
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (yUp) {
        translate(0, image.height());
        scale(1, -1);
    }
}

BitmapPainter::~BitmapPainter() {
    // Members are destroyed before the base class, so painting has to end here, while view_ still
    // exists.
    if (isActive()) end();
}

void fillRadialGradient(QPainter& p, QPointF startCenter, double startRadius, QPointF endCenter,
                        double endRadius, const QGradientStops& stops, bool extendStart,
                        bool extendEnd) {
    // Qt takes the end circle as centre and radius, and the start circle as focal point and focal
    // radius.
    QRadialGradient g(endCenter, endRadius, startCenter, startRadius);
    g.setStops(stops);
    g.setSpread(QGradient::PadSpread);
    QPainterPath area;
    if (extendEnd) {
        // Pad spread fills everything the current clip allows.
        area.addRect(p.worldTransform().inverted().mapRect(QRectF(p.window())));
        if (p.hasClipping()) area = area.intersected(p.clipPath());
    } else {
        area.addEllipse(endCenter, endRadius, endRadius);
    }
    if (!extendStart && startRadius > 0) {
        QPainterPath inner;
        inner.addEllipse(startCenter, startRadius, startRadius);
        area = area.subtracted(inner);
    }
    p.fillPath(area, g);
}

void drawImageYUp(QPainter& p, const QRectF& rect, const QImage& image) {
    p.save();
    // For a rect at (10, 20) sized 30 × 40 the origin moves to (10, 60) and y is flipped, so the
    // first row lies along y = 60.
    p.translate(rect.x(), rect.y() + rect.height());
    p.scale(1, -1);
    p.drawImage(QRectF(0, 0, rect.width(), rect.height()), image);
    p.restore();
}

QPen roundPen(double width, const QColor& color, const QList<qreal>& dashes) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // A dash of 6 units with a pen 2 wide becomes 3. Width 0 would divide by zero, so such a pen
    // stays solid.
    if (!dashes.isEmpty() && width > 0) {
        // Qt measures dashes in pen widths; callers give them in drawing units.
        QList<qreal> scaled;
        for (qreal d : dashes) scaled << d / width;
        pen.setDashPattern(scaled);
    }
    return pen;
}

} // namespace snihoviia
