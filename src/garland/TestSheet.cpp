#include "GarlandArt.h"

#include "sprite/Bitmap.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainterPath>
#include <QSaveFile>

namespace snihoviia::GarlandArt {

namespace {

// The sheet is 560 × 372 points at 3 pixels per point: six rows of 62 points, each a
// strip of desktop with the top of a mock window carrying one garland variant.
constexpr double sheetScale = 3;
constexpr double rowHeight = 62;
constexpr double windowWidth = 532;

void drawRow(QPainter& p, int f) {
    const double top = (6 - f) * rowHeight;
    const bool dark = f >= 3;
    const bool lights = f % 3 != 1;
    const bool fir = f % 3 != 0;

    p.fillRect(QRectF(0, top - rowHeight, 560, rowHeight), rgba(0.07, 0.10, 0.20));
    // The window's lower part runs into the next row, whose band paints over it.
    QPainterPath window;
    window.addRoundedRect(QRectF(14, top - 82, windowWidth, 66), 9, 9);
    p.fillPath(window, dark ? rgba(0.17, 0.18, 0.20) : rgba(0.91, 0.92, 0.94));
    const QColor dots[] = {rgba(0.93, 0.42, 0.37), rgba(0.96, 0.75, 0.30), rgba(0.38, 0.78, 0.33)};
    for (int i = 0; i < 3; ++i) {
        QPainterPath dot;
        dot.addEllipse(QRectF(28 + 20 * i, top - 42, 12, 12));
        p.fillPath(dot, dots[i]);
    }
    const std::optional<QImage> garland =
        image(windowWidth, {{0, windowWidth}}, 11 + f, lights, fir, sheetScale);
    // The garland's ledge line goes on the window's top edge, at top - 16.
    if (garland)
        drawImageYUp(p,
                     QRectF(14, top - 16 - height * designEdge / designHeight, windowWidth, height),
                     *garland);
}

} // namespace

bool writeTestSheet(const QString& path) {
    std::optional<QImage> sheet = makeBitmap(1680, 1116);
    if (!sheet) return false;
    {
        BitmapPainter p(*sheet);
        p.scale(sheetScale, sheetScale);
        for (int f = 0; f < 6; ++f)
            drawRow(p, f);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "PNG").write(*sheet)) return false;
    // Written aside and renamed into place, so a failed write leaves no partial file and
    // an existing sheet is replaced whole.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.commit();
}

} // namespace snihoviia::GarlandArt
