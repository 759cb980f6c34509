#include "StatusIcon.h"

#include "sprite/CrystalPath.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace snihoviia {

namespace {

// Strokes `path` (128-unit square) in the core's colour over the rim; `unit` is icon
// pixels per path unit.
void strokeRimmed(QPainter& p, const QPainterPath& path, double unit, CrystalStroke st) {
    p.setPen(QPen(QColor::fromRgba(CrystalStroke::rimColour), (st.core + 2 * st.rim) / unit, Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(QColor::fromRgba(CrystalStroke::coreColour), st.core / unit, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.drawPath(path);
}

} // namespace

CrystalStroke crystalStroke(int px) {
    // Small icons get bolder strokes than the flakes' 7 units, or they fade to hairlines.
    const double core = std::max(1.5, px * 0.085);
    // On a dark panel the rim is what stands out: as wide on each side as half the core.
    const double rim = std::max(1.0, core * 0.55);
    // The arms reach 54 of the 64 units from the centre, the stroke's half width beyond.
    const double reach = px / 2.0 - core / 2 - rim - 0.75; // and room for the smoothed edge
    return {core, rim, std::min(1.08, reach / (54 * px / 128.0))};
}

QImage statusImage(bool on, int px) {
    if (px <= 0 || px > 1024) return {};
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return {};
    img.fill(Qt::transparent);
    const double unit = px / 128.0; // icon pixels per crystal unit
    const CrystalStroke st = crystalStroke(px);
    const double scale = st.scale;
    QImage glyph(px, px, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter g(&glyph);
        g.setRenderHint(QPainter::Antialiasing);
        g.translate(px / 2.0, px / 2.0);
        g.scale(unit, unit);
        g.scale(scale, scale);
        strokeRimmed(g, crystalPath(), unit * scale, st);
        if (!on) {
            // Clear a channel for the stroke, then draw it, top left to bottom right,
            // 54 of the frame's 64 units out from the centre whatever the crystal's scale.
            const double end = 54 / scale;
            QPainterPath slash;
            slash.moveTo(-end, -end);
            slash.lineTo(end, end);
            g.setCompositionMode(QPainter::CompositionMode_Clear);
            g.setPen(QPen(Qt::transparent, (st.core * 3.2) / (unit * scale), Qt::SolidLine,
                          Qt::RoundCap));
            g.drawPath(slash);
            g.setCompositionMode(QPainter::CompositionMode_SourceOver);
            strokeRimmed(g, slash, unit * scale, st);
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
