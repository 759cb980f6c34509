#pragma once

#include "GarlandLayout.h"

#include <QPainter>

#include <vector>

namespace snihoviia {

// Drawing of the lights in the design frame (design units, y down, ledge line at 0).

// The soft coloured halo around a bulb's glass.
void drawGlow(QPainter& p, const Bulb& bulb);

// The dashed wire through the sockets of one run's bulbs, sagging between them.
void drawWire(QPainter& p, const std::vector<Bulb>& bulbs);

// Socket, ridges, glass body with its shading, outline and highlight.
void drawBulb(QPainter& p, const Bulb& bulb);

} // namespace snihoviia
