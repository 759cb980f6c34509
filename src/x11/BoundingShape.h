#pragma once

#include <QRegion>

class QWindow;

namespace snihoviia {

// The window's bounding shape set to `region` (window pixels): outside it the
// compositor shows what lies below. The input region stays as it was.
void setBoundingShape(QWindow* window, const QRegion& region);

} // namespace snihoviia
