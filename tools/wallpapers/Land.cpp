/*
 * Turns ridge lines built from noise into filled ground, with crest rims and mist bands laid
 * across the plane.
 */
#include "Land.h"

#include <QLinearGradient>

namespace art {

// Must keep the same formula as ground(), so that things placed by y() stand on the painted line.
// The noise table is rebuilt on every call, which adds up in long loops.
double Ridge::y(double x) const {
    const Noise n(seed);
    double v = base + amplitude * n.fbm(x / feature, octaves);
    if (shape) v += shape(x);
    return v;
}

QPainterPath Ridge::ground() const {
    const Noise n(seed);
    QPainterPath path;
    const double step = std::max(2.0, feature / 64);
    // The outline runs 20 units past the plane at the sides and bottom, keeping its closing edges
    // out of view.
    path.moveTo(-20, planeHeight + 20);
    for (double x = -20; x <= planeWidth + 20; x += step) {
        double v = base + amplitude * n.fbm(x / feature, octaves);
        if (shape) v += shape(x);
        path.lineTo(x, v);
    }
    path.lineTo(planeWidth + 20, planeHeight + 20);
    path.closeSubpath();
    return path;
}

QPainterPath topBand(const QPainterPath& shape, double depth) {
    // Removing a copy moved down by depth leaves the strip along the upper edge.
    return shape.subtracted(shape.translated(0, depth));
}

void snowGround(QPainter& p, const Ridge& r, const QColor& top, const QColor& bottom, double rim,
                const QColor& rimColour) {
    const QPainterPath g = r.ground();
    const QRectF box = g.boundingRect();
    QLinearGradient grad(0, box.top(), 0, std::min(box.bottom(), planeHeight));
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    p.fillPath(g, grad);
    if (rim > 0) p.fillPath(topBand(g, rim), rimColour);
}

void mist(QPainter& p, double row, double height, const QColor& colour) {
    QColor clear = colour;
    clear.setAlphaF(0);
    QLinearGradient g(0, row - height, 0, row);
    g.setColorAt(0, clear);
    g.setColorAt(0.7, colour);
    g.setColorAt(1, colour);
    p.fillRect(QRectF(0, row - height, planeWidth, height), g);
    // Starts at full colour, as the upper part ends, so no seam shows at the row.
    QLinearGradient below(0, row, 0, row + height * 0.4);
    below.setColorAt(0, colour);
    below.setColorAt(1, clear);
    p.fillRect(QRectF(0, row, planeWidth, height * 0.4), below);
}

} // namespace art
