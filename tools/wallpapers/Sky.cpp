/*
 * Paints the sky in plane units, from the backdrop to the lights and clouds laid over it.
 * skyGradient, stars and moon draw through the caller's painter, while milkyWay and clouds take a
 * whole image because they blur it or write its pixels. Light is added rather than laid over, so
 * overlapping glows grow brighter and the backdrop has to be painted first. The random parts start
 * from a seed, and the order of draws from the generator is part of the picture: one extra draw
 * changes everything after it.
 */
#include "Sky.h"

#include "Noise.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

namespace art {

void skyGradient(QPainter& p, const QGradientStops& stops) {
    QLinearGradient g(0, 0, 0, planeHeight);
    g.setStops(stops);
    p.fillRect(QRectF(0, 0, planeWidth, planeHeight), g);
}

namespace {

// One draw is held against cumulative limits, giving shares of 30, 45, 18 and 7 percent. A draw of
// 0.80 passes the first two limits and gives a yellowish star.
QColor starColour(Rng& r) {
    const double t = r.uniform();
    if (t < 0.30) return snihoviia::rgba(0.78, 0.86, 1.0); // hot, bluish
    if (t < 0.75) return snihoviia::rgba(0.95, 0.96, 1.0); // white
    if (t < 0.93) return snihoviia::rgba(1.0, 0.93, 0.80); // yellowish
    return snihoviia::rgba(1.0, 0.78, 0.60);               // cool, orange
}

// Draws two thin bars crossing at c, level for k = 0 and upright for k = 1, each fading from col
// in the middle to clear at both ends. Thickness grows slowly with length: a len of 58.5 gives t =
// 1.2, a bar 2.4 units thick.
void rays(QPainter& p, QPointF c, double len, QColor col) {
    for (int k = 0; k < 2; ++k) {
        QLinearGradient g(k ? QPointF(c.x(), c.y() - len) : QPointF(c.x() - len, c.y()),
                          k ? QPointF(c.x(), c.y() + len) : QPointF(c.x() + len, c.y()));
        QColor clear = col;
        clear.setAlphaF(0);
        g.setColorAt(0, clear);
        g.setColorAt(0.5, col);
        g.setColorAt(1, clear);
        const double t = len * 0.012 + 0.5;
        p.fillRect(k ? QRectF(c.x() - t, c.y() - len, 2 * t, 2 * len)
                     : QRectF(c.x() - len, c.y() - t, 2 * len, 2 * t),
                   g);
    }
}

} // namespace

void stars(QPainter& p, const StarField& f) {
    Rng r(f.seed);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int i = 0; i < f.count; ++i) {
        const double x = r.uniform(0, planeWidth);
        const double y = r.uniform(f.top, f.bottom);
        // Many faint stars, few bright ones.
        const double m = std::pow(r.uniform(), 12.0);
        // Full strength down to fadeFrom, then down to 0.15 at the bottom row. With the defaults,
        // row 1150 is halfway and gets 0.575. fadeFrom and bottom must differ, since smoothstep
        // divides by their distance.
        const double fade = 1 - 0.85 * smoothstep(f.fadeFrom, f.bottom, y);
        const double a =
            std::min(1.0, (0.25 + 0.75 * m) * fade * f.brightness * r.uniform(0.6, 1.0));
        QColor col = starColour(r);
        col.setAlphaF(static_cast<float>(a));
        const double size = 1.5 + 5.0 * m;
        glow(p, QPointF(x, y), size, col);
        // The twelfth power makes large m rare: this needs a draw above about 0.936, so some 6
        // percent of stars get a halo. The rays below need about 0.9975, or one star in 400.
        if (m > 0.45) {
            QColor halo = col;
            halo.setAlphaF(static_cast<float>(a * 0.22));
            glow(p, QPointF(x, y), size * 5, halo);
        }
        if (m > 0.97) {
            QColor ray = col;
            ray.setAlphaF(static_cast<float>(a * 0.35));
            rays(p, QPointF(x, y), size * 9, ray);
        }
    }
    p.restore();
}

// Builds the band in passes whose order matters: light first, then dust that erases part of it,
// then fine stars, which come after the last blur so they stay sharp. Each point is placed by s,
// its share of the way from a to b, and off, its distance from the middle line in widths. The ends
// must differ, because the direction is divided by len.
void milkyWay(QImage& layer, const Canvas& c, QPointF a, QPointF b, double width, double strength,
              std::uint32_t seed) {
    Rng r(seed);
    Noise n(seed + 7);
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    // The second vector is the first turned a quarter circle: a level band with along (1, 0) has
    // across (0, 1).
    const QPointF along = d / len, across(-along.y(), along.x());
    {
        // The scope ends this painter before blur works on the same image.
        Paint p(layer, c);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        // A broad faint haze, then the bright star clouds crowding the middle, warmer
        // towards the core.
        for (int i = 0; i < 260; ++i) {
            const double s = r.uniform(), off = r.normal() * 0.4;
            const QPointF pt = a + along * (s * len) + across * (off * width);
            glow(p, pt, r.uniform(160, 320),
                 snihoviia::rgba(0.62, 0.68, 0.95, std::min(1.0, strength * 0.018)));
        }
        for (int i = 0; i < 2600; ++i) {
            const double s = r.uniform(), off = r.normal() * 0.22;
            const QPointF pt = a + along * (s * len) + across * (off * width);
            // Squaring cloud below deepens the gaps between clouds: noise of 0 gives 0.5 and so a
            // quarter of the light, while noise of 1 gives all of it.
            const double cloud = 0.5 + 0.5 * n.fbm(pt.x() / 220, pt.y() / 220, 4);
            // Is 1 on the middle line and about 0.62 at off = 0.22. It raises the opacity and also
            // shifts the colour, with more red and less blue towards the core.
            const double core = std::exp(-off * off * 10);
            const double alpha = std::min(1.0, strength * 0.055 * cloud * cloud * (0.3 + core));
            glow(p, pt, r.uniform(25, 90),
                 snihoviia::rgba(0.78 + 0.2 * core, 0.78 + 0.08 * core, 0.95 - 0.2 * core, alpha));
        }
        // A few faint pink nebulae.
        for (int i = 0; i < 6; ++i) {
            const QPointF pt =
                a + along * (r.uniform(0.2, 0.8) * len) + across * (r.normal() * 0.2 * width);
            glow(p, pt, r.uniform(40, 90),
                 snihoviia::rgba(0.95, 0.45, 0.6, std::min(1.0, strength * 0.06)));
        }
    }
    blur(layer, 3 * c.unit);
    {
        // Dark lanes of dust along the middle.
        Paint p(layer, c);
        // This mode takes away what the layer already holds in proportion to the patch's opacity,
        // so the black itself is not seen. Dust dims only the band, not the sky under the layer.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        const double tilt = std::atan2(along.y(), along.x()) * 180 / 3.14159265;
        for (int i = 0; i < 1600; ++i) {
            // The sine swings the lane's middle by up to 0.06 widths to either side, nearly one
            // and a half waves along the band.
            const double s = r.uniform(), off = r.normal() * 0.07 + 0.06 * std::sin(s * 9);
            const QPointF pt = a + along * (s * len) + across * (off * width);
            // Noise below −0.1 leaves no dust at all. Noise of 0.3 gives a lane of 0.4 and an
            // opacity of 0.32. The shift by 40 samples the noise elsewhere than the clouds do.
            const double lane = std::max(0.0, n.fbm(pt.x() / 160 + 40, pt.y() / 160, 4) + 0.1);
            // Lanes run along the band: each patch is drawn drawn out in its direction.
            p.save();
            // Moving first and turning second lets the flat ellipse be drawn at the origin and
            // turn about its own centre. The save and restore around it keep the patches'
            // transforms from piling up.
            p.translate(pt);
            p.rotate(tilt);
            const double rx = r.uniform(30, 90);
            glow(p, QPointF(0, 0), rx, rx * 0.35,
                 snihoviia::rgba(0, 0, 0, std::min(0.55, lane * 0.8)));
            p.restore();
        }
    }
    blur(layer, 3 * c.unit);
    Paint p(layer, c);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    // Dense faint stars, crowded towards the middle of the band.
    for (int i = 0; i < 14000; ++i) {
        const double s = r.uniform(), off = r.normal() * 0.28;
        const QPointF pt = a + along * (s * len) + across * (off * width);
        const double alpha =
            std::min(1.0, strength * r.uniform(0.1, 0.55) * std::exp(-off * off * 3));
        glow(p, pt, r.uniform(1.2, 2.4), snihoviia::rgba(0.9, 0.92, 1.0, alpha));
    }
}

// Four additive glows from 30 down to 2 radii make the halo, each with a share of haloColour's own
// alpha. The restore after them brings back the caller's composition mode before the disc is
// drawn.
void moon(QPainter& p, QPointF centre, double r, const QColor& haloColour, std::uint32_t seed) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    QColor h = haloColour;
    const double a = h.alphaF();
    h.setAlphaF(static_cast<float>(a * 0.12));
    glow(p, centre, r * 30, h);
    h.setAlphaF(static_cast<float>(a * 0.25));
    glow(p, centre, r * 14, h);
    h.setAlphaF(static_cast<float>(a * 0.45));
    glow(p, centre, r * 5, h);
    h.setAlphaF(static_cast<float>(a * 0.8));
    glow(p, centre, r * 2.0, h);
    p.restore();

    // The disc: slightly warm, darker towards the limb.
    QRadialGradient disc(centre, r, centre - QPointF(r * 0.25, r * 0.25));
    disc.setColorAt(0, snihoviia::rgba(1.0, 0.99, 0.94));
    disc.setColorAt(0.8, snihoviia::rgba(0.96, 0.94, 0.88));
    disc.setColorAt(1, snihoviia::rgba(0.86, 0.85, 0.82));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(centre, r, r);
    // Maria: soft grey patches kept inside the disc.
    p.save();
    QPainterPath clip;
    clip.addEllipse(centre, r, r);
    p.setClipPath(clip);
    Rng rng(seed);
    for (int i = 0; i < 11; ++i) {
        // The square root spreads the patches evenly over the area; without it they would crowd at
        // the centre. A patch can lie 0.7 r out and be 0.42 r wide, reaching past the limb, hence
        // the clip.
        const double ang = rng.uniform(0, 6.283), dist = std::sqrt(rng.uniform()) * r * 0.7;
        const QPointF m = centre + QPointF(std::cos(ang) * dist, std::sin(ang) * dist);
        glow(p, m, rng.uniform(0.18, 0.42) * r,
             snihoviia::rgba(0.55, 0.56, 0.6, rng.uniform(0.25, 0.5)));
    }
    p.restore();
}

} // namespace art

namespace art {

void clouds(QImage& layer, const Canvas& c, const Clouds& k) {
    // Worked out at a quarter of the resolution: clouds have no fine edges.
    const int w = std::max(1, layer.width() / 4), h = std::max(1, layer.height() / 4);
    QImage small(w, h, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    const Noise n(k.seed);
    const double unitX = planeWidth / w, unitY = planeHeight / h;
    for (int y = 0; y < h; ++y) {
        const double yu = (y + 0.5) * unitY;
        if (yu < k.top - 200 || yu > k.bottom + 200) continue;
        // Fades the clouds in and out over 300 units at each edge. With rows 200 to 900 the band
        // rises from 0 to 300 and falls from 800 to 1100; rows beyond that were skipped above and
        // stay clear.
        const double band = smoothstep(k.top - 200, k.top + 100, yu) *
                            (1 - smoothstep(k.bottom - 100, k.bottom + 200, yu));
        auto* row = reinterpret_cast<QRgb*>(small.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double xu = (x + 0.5) * unitX;
            const double v = n.fbm(xu / k.featureX, yu / k.featureY, 6, 0.55);
            // A larger cover lowers the noise needed for cloud. At 0.4 the limits are 0.2 and
            // 0.65, so noise of −0.3 or less is clear sky and 0.15 or more is full cloud.
            const double d = smoothstep(1 - 2 * k.cover, 1 - 2 * k.cover + 0.45, v + 0.5) * band;
            if (d <= 0) continue;
            // Rows count 1.6 times as much as columns, which flattens the lit area. The light is 1
            // at lightAt and falls to 37 percent at a distance of lightReach.
            const double dl = std::hypot(xu - k.lightAt.x(), (yu - k.lightAt.y()) * 1.6);
            const double lit = std::exp(-dl / k.lightReach);
            const double a = std::min(1.0, d * (0.5 + 0.5 * lit));
            const double cr = mix(k.colour.redF(), k.lightColour.redF(), lit);
            const double cg = mix(k.colour.greenF(), k.lightColour.greenF(), lit);
            const double cb = mix(k.colour.blueF(), k.lightColour.blueF(), lit);
            // The format is premultiplied, so each colour channel has to be scaled by the opacity
            // too.
            row[x] = qRgba(int(cr * a * 255), int(cg * a * 255), int(cb * a * 255), int(a * 255));
        }
    }
    QPainter p(&layer);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, layer.width(), layer.height()), small);
    (void)c;
}

} // namespace art
