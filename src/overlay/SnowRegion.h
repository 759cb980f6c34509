#pragma once

#include <QRectF>
#include <QRegion>

#include <vector>

namespace snihoviia {

// The part of an overlay the snow may show in, in the view's device pixels: its
// screen (`screen`, desktop points, `scale` pixels per point) less every panel on
// it, so that flakes pass behind panels and docks. Panels grow to whole pixels.
QRegion snowRegion(const QRectF& screen, double scale, const std::vector<QRectF>& panels);

} // namespace snihoviia
