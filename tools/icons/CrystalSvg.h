#pragma once

#include <QByteArray>
#include <QPainterPath>

namespace snihoviia {

// Path data ("M x y L x y C …") of `path`, numbers written with `digits` significant
// digits and a full stop, whatever the locale.
QByteArray svgPathData(const QPainterPath& path, int digits = 6);

// The tray crystal as a scalable icon: the same path and strokes as the 128-pixel
// bitmap icon, as an SVG document with a 128 × 128 view box.
QByteArray crystalSvg();

} // namespace snihoviia
