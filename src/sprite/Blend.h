#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace snihoviia {

// Draws the part `from` of `src` over `dst` with its top-left corner at `to`,
// scaled by `opacity` (0 to 1): source-over on premultiplied ARGB32, both images
// in that format. Parts outside either image are left out. A plain loop (four
// pixels a step where the processor has SSE2) without a painter's set-up, which
// costs more than the pixels of a flake.
void blendOver(QImage& dst, QPoint to, const QImage& src, QRect from, double opacity = 1);

} // namespace snihoviia
