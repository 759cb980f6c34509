#include "SnowScene.h"

#include "overlay/Bitmap.h"

#include <QPainterPath>

#include <cmath>

namespace snihoviia {

QPainterPath pileOutline(const Surface& s) {
    QPainterPath path;
    const double width = s.x1 - s.x0;
    bool prevSnowy = false;
    for (int64_t c = 0; c < s.n; ++c) {
        const double hc = s.h[static_cast<size_t>(c)];
        const double left = static_cast<double>(c) * s.cw;
        if (hc > 0.15) {
            if (!prevSnowy) path.moveTo(left, 0);
            path.lineTo(left + 0.5 * s.cw, hc + 1);
            if (c == s.n - 1) {
                path.lineTo(width, 0);
                path.closeSubpath();
            }
            prevSnowy = true;
        } else {
            if (prevSnowy) {
                path.lineTo(left, 0);
                path.closeSubpath();
            }
            prevSnowy = false;
        }
    }
    return path;
}

void SnowScene::redrawPiles() {
    for (Surface* s : surfaces) {
        if (!s->dirty) continue;
        s->dirty = false;
        const double m = s->peak();
        if (m < 0.15) {
            s->node.hidden = true;
            continue;
        }
        const double pw = std::ceil((s->x1 - s->x0) * pixelScale);
        const double ph = std::ceil(std::ceil(m + 2) * pixelScale);
        if (!(pw >= 1 && ph >= 1)) continue;
        auto img = makeBitmap(static_cast<int>(std::min(pw, 1e9)), static_cast<int>(std::min(ph, 1e9)));
        if (!img) continue;
        {
            BitmapPainter p(*img);
            p.scale(pixelScale, pixelScale);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(1, 1, 1, 0.97f));
            QPainterPath path = pileOutline(*s);
            path.setFillRule(Qt::WindingFill);
            p.drawPath(path);
        }
        ++pileDraws;
        s->node.texture = Texture::make(std::move(*img));
        s->node.size = QSizeF(pw / pixelScale, ph / pixelScale);
        s->node.position = QPointF(s->x0, H - (s->y + 1));
        s->node.hidden = false;
    }
}

} // namespace snihoviia
