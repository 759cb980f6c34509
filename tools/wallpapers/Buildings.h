#pragma once

#include "Rng.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <optional>

namespace art {

// A snow-roofed house seen three-quarters on: its gable end faces the viewer, its long
// side recedes to the right (or left), lit windows in both.
struct House {
    double x, ground;    // left foot of the gable end, units
    double width = 220;  // gable end
    double wall = 150;   // wall height
    double roof = 120;   // gable height above the walls
    double side = 260;   // visible length of the long side
    bool toRight = true; // which way the long side recedes
    QColor gableWall, sideWall;
    QColor snow, snowShade;
    QColor window = QColor(255, 196, 110);
    int gableWindows = 1, sideWindows = 2;
    bool chimney = true;
    double litWindows = 0.85; // share of windows with the lamps on
};

// Paints the house; its windows' glow goes into `light` (additive, same canvas) so the
// caller can lay it over everything near. Gives the top of its chimney, if it has one.
std::optional<QPointF> house(QPainter& p, QPainter& light, Rng& r, const House& h);

// A small wooden church: a house-like nave with a drum, an onion dome and a cross.
void church(QPainter& p, QPainter& light, Rng& r, const House& nave, const QColor& dome);

// A lit window: warm glass in a dark frame with a cross of mullions and a snowy sill.
void litWindow(QPainter& p, QPainter& light, const QRectF& r, const QColor& warm, bool on,
               const QColor& snow);

// A wisp of chimney smoke rising from `from`, drifting to the right.
void smoke(QPainter& p, Rng& r, QPointF from, double size, const QColor& colour);

} // namespace art
