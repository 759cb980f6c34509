#pragma once

#include <QRect>
#include <QRectF>

#include <vector>

namespace snihoviia {

// One screen as the X server sees it (device pixels) and how Qt scales it. Qt keeps a
// screen's top-left corner where it is and divides distances from it by the scale,
// which gives the units of QScreen::geometry().
struct ScreenMapping {
    QRect native;
    double scale = 1;
};

// A pixel rectangle of the root window in the units of QScreen::geometry(): mapped
// by the screen that holds its centre (the nearest one when none does); unchanged
// when no screens are known.
QRectF toScreenUnits(const QRect& px, const std::vector<ScreenMapping>& screens);

} // namespace snihoviia
