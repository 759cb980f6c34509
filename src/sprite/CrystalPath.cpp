/*
 * Builds one upward arm from five separate segments, then adds it six times, each copy turned 60
 * degrees further about the origin they share.
 */
#include "CrystalPath.h"

#include <QTransform>

namespace snihoviia {

QPainterPath crystalPath() {
    QPainterPath arm;
    auto seg = [&arm](QPointF a, QPointF b) {
        arm.moveTo(a);
        arm.lineTo(b);
    };
    seg({0, 0}, {0, 54});
    seg({0, 24.3}, {12.99, 31.8});
    seg({0, 24.3}, {-12.99, 31.8});
    seg({0, 37.8}, {9.526, 43.3});
    seg({0, 37.8}, {-9.526, 43.3});
    QPainterPath all;
    for (int i = 0; i < 6; ++i) all.addPath(QTransform().rotate(i * 60.0).map(arm));
    return all;
}

} // namespace snihoviia
