/*
 * Turns Qt painter paths into SVG path data and wraps the tray crystal's path in a small SVG
 * document, stroked twice so that a wide rim shows on both sides of a narrower core.
 */
#include "CrystalSvg.h"

#include "tray/StatusIcon.h"
#include "sprite/CrystalPath.h"

#include <QColor>

namespace snihoviia {

namespace {

QByteArray num(double v, int digits) { return QByteArray::number(v, 'g', digits); }

} // namespace

QByteArray svgPathData(const QPainterPath& path, int digits) {
    QByteArray d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!d.isEmpty()) d += ' ';
        // A cubic arrives as one CurveToElement and two data elements, so "C" is written once and
        // three coordinate pairs follow it. A line from 0,0 to 3,4 gives "M0 0 L3 4".
        switch (e.type) {
        case QPainterPath::MoveToElement: d += 'M'; break;
        case QPainterPath::LineToElement: d += 'L'; break;
        case QPainterPath::CurveToElement: d += 'C'; break;
        case QPainterPath::CurveToDataElement: break; // the curve's further points
        }
        d += num(e.x, digits) + ' ' + num(e.y, digits);
    }
    return d;
}

QByteArray crystalSvg() {
    constexpr int px = 128; // the view box: one path unit per pixel before the scale
    const CrystalStroke st = crystalStroke(px);
    // The group's scale enlarges stroke widths too, so the widths below are divided by it to come
    // out in view box pixels.
    const double s = st.scale;
    const QByteArray d = svgPathData(crystalPath());
    auto colour = [](QRgb c) { return QColor::fromRgb(c).name(QColor::HexRgb).toLatin1(); };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" "
           "viewBox=\"0 0 128 128\">\n"
           "  <g transform=\"translate(64 64) scale(" + num(s, 6) + ")\" fill=\"none\" "
           "stroke-linecap=\"round\" stroke-linejoin=\"round\">\n"
           "    <path d=\"" + d + "\" stroke=\"" + colour(CrystalStroke::rimColour) +
           "\" stroke-width=\"" + num((st.core + 2 * st.rim) / s, 6) + "\"/>\n"
           "    <path d=\"" + d + "\" stroke=\"" + colour(CrystalStroke::coreColour) + "\" stroke-width=\"" + num(st.core / s, 6) +
           "\"/>\n"
           "  </g>\n"
           "</svg>\n";
}

} // namespace snihoviia
