#pragma once

#include <QRect>

#include <algorithm>

namespace snihoviia {

// QRect::intersected, inline: the frame's hot loops call it for every sprite and
// tile, and Qt's is a call into the library.
inline QRect overlap(const QRect& a, const QRect& b) {
    const int l = std::max(a.left(), b.left());
    const int t = std::max(a.top(), b.top());
    const int r = std::min(a.right(), b.right());
    const int btm = std::min(a.bottom(), b.bottom());
    if (l > r || t > btm) return QRect();
    return QRect(QPoint(l, t), QPoint(r, btm));
}

} // namespace snihoviia
