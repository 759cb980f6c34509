#include "BulbArt.h"

#include "sprite/Bitmap.h"

#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace snihoviia {

namespace {

using GarlandArt::Rgb;

QColor shade(const Rgb& c, double alpha) {
    return rgba(c.r, c.g, c.b, alpha);
}

QColor lighten(const Rgb& c, double f, double alpha = 1) {
    return rgba(c.r + (1 - c.r) * f, c.g + (1 - c.g) * f, c.b + (1 - c.b) * f, alpha);
}

QColor darken(const Rgb& c, double f, double alpha = 1) {
    return rgba(c.r * f, c.g * f, c.b * f, alpha);
}

double degrees(double radians) {
    return radians * 180 / std::numbers::pi;
}

// The glass: a drop hanging from the socket, its tip 15.8 units below the bulb point.
QPainterPath bodyPath() {
    QPainterPath body(QPointF(-1.8, 3.6));
    body.cubicTo(QPointF(-4.9, 6.4), QPointF(-3.7, 13.8), QPointF(0, 15.8));
    body.cubicTo(QPointF(3.7, 13.8), QPointF(4.9, 6.4), QPointF(1.8, 3.6));
    body.closeSubpath();
    return body;
}

} // namespace

void drawGlow(QPainter& p, const Bulb& bulb) {
    const Rgb& c = GarlandArt::glass[bulb.colour];
    // Centred on the middle of the glass, which hangs 9 units from the socket.
    const QPointF centre(bulb.x - 9 * std::sin(bulb.tilt), bulb.y + 9 * std::cos(bulb.tilt));
    fillRadialGradient(p, centre, 0, centre, 14,
                       {{0, lighten(c, 0.25, 0.5)}, {0.45, shade(c, 0.2)}, {1, shade(c, 0)}});
}

void drawWire(QPainter& p, const std::vector<Bulb>& bulbs) {
    if (bulbs.empty()) return;
    const Bulb& first = bulbs.front();
    const Bulb& last = bulbs.back();
    // The whole wire, and the same as separate pieces: the lead-in, one sagging curve
    // from each bulb to the next, and the lead-out.
    QPainterPath wire(QPointF(first.x - 6, first.y - 0.6));
    std::vector<QPainterPath> pieces{wire};
    wire.lineTo(first.x, first.y);
    pieces.back().lineTo(first.x, first.y);
    for (size_t k = 0; k + 1 < bulbs.size(); ++k) {
        const QPointF a(bulbs[k].x, bulbs[k].y), b(bulbs[k + 1].x, bulbs[k + 1].y);
        const QPointF sag = (a + b) / 2 + QPointF(0, 2.6);
        wire.quadTo(sag, b);
        pieces.emplace_back(a);
        pieces.back().quadTo(sag, b);
    }
    wire.lineTo(last.x + 6, last.y - 0.6);
    pieces.emplace_back(QPointF(last.x, last.y));
    pieces.back().lineTo(last.x + 6, last.y - 0.6);

    // The opaque core is stroked piece by piece: the round caps meet as the round joins
    // would, and the rasteriser handles short pieces far faster than one stroke the
    // width of a whole window (0.7 ms instead of 13 for 1440 points at scale 2).
    const QPen core = roundPen(1.7, rgba(0.05, 0.15, 0.09));
    for (const QPainterPath& piece : pieces)
        p.strokePath(piece, core);
    // A lighter dashed strand on the core reads as a twisted cable. It is translucent and
    // its dashes run on across the bulbs, so it is one stroke of the whole wire.
    p.strokePath(wire, roundPen(0.55, rgba(0.2, 0.45, 0.3, 0.8), {2.2, 2.2}));
}

void drawBulb(QPainter& p, const Bulb& bulb) {
    const Rgb& c = GarlandArt::glass[bulb.colour];
    p.save();
    p.translate(bulb.x, bulb.y);
    p.rotate(degrees(bulb.tilt));

    QPainterPath socket;
    socket.addRoundedRect(QRectF(-2, -0.8, 4, 4.8), 1, 1);
    p.fillPath(socket, rgba(0.06, 0.19, 0.12));
    const QColor ridge = rgba(0.24, 0.5, 0.34, 0.9);
    p.fillRect(QRectF(-2, 1.1, 4, 0.5), ridge);
    p.fillRect(QRectF(-2, 2.5, 4, 0.5), ridge);

    const QPainterPath body = bodyPath();
    p.save();
    p.setClipPath(body);
    // Lit from the upper left: nearly white near the top, the glass's own colour further
    // out, darker at the rim.
    fillRadialGradient(
        p, QPointF(-0.5, 8.4), 0, QPointF(0, 9), 7.6,
        {{0, lighten(c, 0.9)}, {0.28, lighten(c, 0.4)}, {0.66, shade(c, 1)}, {1, darken(c, 0.62)}},
        false, true);
    p.restore();
    p.strokePath(body, roundPen(0.45, darken(c, 0.5, 0.55)));

    p.translate(-1.5, 7.6);
    p.rotate(degrees(-0.22));
    QPainterPath highlight;
    highlight.addEllipse(QRectF(-0.55, -1.5, 1.1, 3.0));
    p.fillPath(highlight, rgba(1, 1, 1, 0.82));
    p.restore();
}

} // namespace snihoviia
