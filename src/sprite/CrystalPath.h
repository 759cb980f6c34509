#pragma once

#include <QPainterPath>

namespace snihoviia {

// The six-armed crystal as one path, in units of its 128-pixel texture, centred on
// the origin: the spine and two pairs of side branches of every arm. The crystal
// flakes and the tray icon draw it.
QPainterPath crystalPath();

} // namespace snihoviia
