#include "StatusIcon.h"

#include "scene/Flake.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace snihoviia {

namespace {

// Strokes `path` (128-unit square) white over a dark rim; `core` is the white width
// in icon pixels.
void strokeRimmed(QPainter& p, const QPainterPath& path, double unit, double core) {
    const double rim = std::max(1.0, core * 0.45);
    p.setPen(QPen(QColor(0, 0, 0, 150), (core + 2 * rim) / unit, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::white, core / unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

} // namespace

QImage statusImage(bool on, int px) {
    if (px <= 0 || px > 1024) return {};
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return {};
    img.fill(Qt::transparent);
    const double unit = px / 128.0; // icon pixels per crystal unit
    // Small icons get bolder strokes than the flakes' 7 units, or they fade to hairlines.
    const double core = std::max(1.5, px * 0.085);
    QImage glyph(px, px, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter g(&glyph);
        g.setRenderHint(QPainter::Antialiasing);
        g.translate(px / 2.0, px / 2.0);
        g.scale(unit, unit);
        g.scale(1.08, 1.08); // the arms reach 54 of 64 units; use the frame
        strokeRimmed(g, crystalPath(), unit * 1.08, core);
        if (!on) {
            // Clear a channel for the stroke, then draw it, top left to bottom right.
            QPainterPath slash;
            slash.moveTo(-50, -50);
            slash.lineTo(50, 50);
            g.setCompositionMode(QPainter::CompositionMode_Clear);
            g.setPen(QPen(Qt::transparent, (core * 3.2) / (unit * 1.08), Qt::SolidLine,
                          Qt::RoundCap));
            g.drawPath(slash);
            g.setCompositionMode(QPainter::CompositionMode_SourceOver);
            strokeRimmed(g, slash, unit * 1.08, core);
        }
    }
    QPainter p(&img);
    p.setOpacity(on ? 1.0 : 0.5); // dimmed while snow is off
    p.drawImage(0, 0, glyph);
    p.end();
    return img;
}

QImage glyphImage(int px) {
    if (px <= 0 || px > 1024) return {};
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return {};
    img.fill(Qt::transparent);
    QPainter p(&img);
    QFont f = p.font();
    f.setPixelSize(std::max(1, px * 4 / 5));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(img.rect(), Qt::AlignCenter, QString::fromUtf16(statusTitle));
    p.end();
    return img;
}

QIcon statusIcon(bool on) {
    QIcon icon;
    for (int px : {16, 22, 24, 32, 48, 64}) {
        QImage img = statusImage(on, px);
        if (img.isNull()) img = glyphImage(px);
        if (!img.isNull()) icon.addPixmap(QPixmap::fromImage(img));
    }
    return icon;
}

} // namespace snihoviia
