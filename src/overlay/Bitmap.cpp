/*
 * Makes transparent images, sets up painters on them, and supplies gradient fills and pens that
 * take their sizes in drawing units.
 */
#include "Bitmap.h"

#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace snihoviia {

std::optional<QImage> makeBitmap(int w, int h) {
    // 16384 per side keeps a single bitmap below a gigabyte whatever asks for it.
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return std::nullopt;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // QImage comes back null when its memory cannot be allocated, so callers get nullopt for that
    // as for a bad size.
    if (img.isNull()) return std::nullopt;
    // A new QImage holds uninitialised pixels.
    img.fill(Qt::transparent);
    return img;
}

BitmapPainter::BitmapPainter(QImage& image, bool yUp) : QPainter(&image) {
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (yUp) {
        // Maps y to height - y: in an image 100 high, y = 30 lands on row 70.
        translate(0, image.height());
        scale(1, -1);
    }
}

void fillRadialGradient(QPainter& p, QPointF startCenter, double startRadius, QPointF endCenter,
                        double endRadius, const QGradientStops& stops, bool extendStart,
                        bool extendEnd) {
    // Qt takes the end circle first; the start circle is its focal point and radius.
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
    // Padding would paint the first stop's colour inside the start circle, so that disc is cut
    // out.
    if (!extendStart && startRadius > 0) {
        QPainterPath inner;
        inner.addEllipse(startCenter, startRadius, startRadius);
        area = area.subtracted(inner);
    }
    p.fillPath(area, g);
}

QPen roundPen(double width, const QColor& color, const QList<qreal>& dashes) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (!dashes.isEmpty() && width > 0) {
        // Qt measures dashes in pen widths; callers give them in drawing units.
        QList<qreal> scaled;
        // Dashes of 6 under a width of 2 become 3; a zero width stays solid, avoiding the
        // division.
        for (qreal d : dashes) scaled << d / width;
        pen.setDashPattern(scaled);
    }
    return pen;
}

} // namespace snihoviia
