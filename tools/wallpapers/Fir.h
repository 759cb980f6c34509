#pragma once

#include "Rng.h"

#include <QColor>
#include <QPainter>

namespace art {

// How a fir is coloured and lit.
struct FirLook {
    QColor dark;           // needles in shade, near the trunk
    QColor lit;            // needles at the lit tips
    QColor snow;           // snow in light
    QColor snowShade;      // snow in shade
    double snowAmount = 1; // 0 bare … 1 laden
    double light = 0.5;    // −1 lit from the left … 1 from the right
    double detail = 1;     // 0 a clean silhouette … 1 needle fringes
    double slender = 1;    // width factor
};

// A spruce standing on `foot`, `height` units tall: tiers of drooping branches from the
// top down, each with snow lying along its upper edge.
void fir(QPainter& p, Rng& r, QPointF foot, double height, const FirLook& look);

// Mixes two colours, alpha included.
QColor blend(const QColor& a, const QColor& b, double t);

} // namespace art
