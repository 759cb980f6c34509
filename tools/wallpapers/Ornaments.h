#pragma once

#include "Canvas.h"
#include "Rng.h"

namespace art {

// Out-of-focus lights: discs with soft edges and a slightly brighter rim, as a lens
// renders them; additive.
void bokeh(QPainter& p, QPointF c, double r, const QColor& colour);

// A fir twig seen close: a brown stem with needles on both sides and side shoots.
struct Twig {
    QPointF start;
    double angle; // radians, 0 to the right, positive downwards
    double length;
    double needle;     // needle length, units
    double bend = 0.2; // curvature of the stem, radians over its length
    QColor dark, light, warmGlint;
    int shoots = 2; // levels of side shoots
};
void twig(QPainter& p, Rng& r, const Twig& t);

// A glass bauble of radius r hanging at `centre`: coloured glass with a window-shaped
// highlight, warm reflections and a gold cap with its loop.
void bauble(QPainter& p, Rng& r, QPointF centre, double radius, const QColor& glass,
            const QColor& capColour, bool metallic = false);

// A small lit bulb of a light string, pointing along `angle`.
void bulb(QPainter& p, QPointF at, double size, double angle, const QColor& colour);

} // namespace art
