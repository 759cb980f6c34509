#pragma once

#include <QRectF>
#include <QRegion>

#include <vector>

class QWindow;

namespace snihoviia {

// The part of an overlay the snow may show in, in the window's device pixels: its
// screen (`screen`, desktop points, `scale` pixels per point) less every panel on
// it, so that flakes pass behind panels and docks. Panels grow to whole pixels.
QRegion snowRegion(const QRectF& screen, double scale, const std::vector<QRectF>& panels);

// The window's bounding shape set to `region` (window pixels): outside it the
// compositor shows what lies below. The input region stays as it was.
void setBoundingShape(QWindow* window, const QRegion& region);

} // namespace snihoviia
