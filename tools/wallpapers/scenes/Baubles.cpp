// Glass baubles on fir branches close up, a light string among the needles and the warm
// lights of the room melting into bokeh behind.
#include "Fir.h"
#include "Ornaments.h"
#include "Scenes.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace art {

using snihoviia::rgba;

namespace {

const QColor needleDark = rgba(0.02, 0.07, 0.05), needleLight = rgba(0.16, 0.34, 0.22);
const QColor glint(255, 200, 130);

Twig branchAt(QPointF start, double angle, double length, double needle, double bend) {
    return Twig{start, angle, length, needle, bend, needleDark, needleLight, glint, 2};
}

// A string of bulbs hanging in a sag from a to b.
void lightString(QPainter& p, Rng& r, QPointF a, QPointF b, double sag, int count, double size) {
    const QColor colours[] = {QColor(255, 190, 90), QColor(255, 120, 70), QColor(255, 220, 140),
                              QColor(120, 200, 255), QColor(255, 170, 60)};
    QPainterPath wire;
    wire.moveTo(a);
    wire.quadTo((a + b) / 2 + QPointF(0, sag * 2), b);
    p.save();
    p.setPen(QPen(QColor(18, 30, 20), size * 0.12));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wire);
    p.restore();
    for (int i = 1; i < count; ++i) {
        const double t = double(i) / count;
        const QPointF q = wire.pointAtPercent(t);
        const double ang = 1.5708 + r.uniform(-0.6, 0.6);
        bulb(p, q, size, ang, colours[r.below(5)]);
    }
}

} // namespace

void paintBaubles(Canvas& c) {
    Rng r(1225);
    // The room behind: dark and warm, lit by many lights out of focus.
    {
        Paint p(c.image, c);
        QRadialGradient room(QPointF(2100, 900), 2600);
        room.setColorAt(0, rgba(0.16, 0.07, 0.05));
        room.setColorAt(0.5, rgba(0.07, 0.03, 0.03));
        room.setColorAt(1, rgba(0.02, 0.01, 0.015));
        p.fillRect(QRectF(0, 0, planeWidth, planeHeight), room);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        glow(p, QPointF(1900, 800), 1700, 900, QColor(255, 140, 60, 50));
    }
    {
        QImage far = c.layer();
        Paint p(far, c);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        for (int i = 0; i < 75; ++i) {
            const QPointF at(r.uniform(-100, 3940), r.uniform(-100, 2100));
            const double warmth = r.uniform();
            const QColor col = warmth < 0.85
                                   ? QColor(255, static_cast<int>(150 + 70 * r.uniform()), 70,
                                            static_cast<int>(r.uniform(20, 80)))
                                   : QColor(140, 190, 255, static_cast<int>(r.uniform(15, 45)));
            bokeh(p, at, 40 + 170 * std::pow(r.uniform(), 1.8), col);
        }
        // A few small, brighter ones: lights further off.
        for (int i = 0; i < 40; ++i)
            bokeh(p, QPointF(r.uniform(0, 3840), r.uniform(0, 1900)), r.uniform(14, 30),
                  QColor(255, 200, 120, static_cast<int>(r.uniform(60, 140))));
        p.end();
        blur(far, 2.5 * c.unit);
        over(c.image, far, QPainter::CompositionMode_Plus);
    }

    // Branches further back, softly out of focus.
    {
        QImage back = c.layer();
        Paint p(back, c);
        twig(p, r, branchAt({3950, 900}, 3.5, 1500, 95, -0.25));
        twig(p, r, branchAt({-100, 1700}, -0.25, 1300, 90, 0.2));
        lightString(p, r, {2500, -60}, {3950, 500}, 140, 6, 34);
        p.end();
        blur(back, 7 * c.unit);
        over(c.image, back);
    }

    // The branches in focus, the baubles hanging from them, the light string between.
    {
        QImage main = c.layer();
        Paint p(main, c);
        twig(p, r, branchAt({-150, 250}, 0.28, 2300, 120, 0.22));
        twig(p, r, branchAt({4000, -80}, 2.75, 1900, 115, -0.3));
        lightString(p, r, {-80, 620}, {2500, 420}, 200, 11, 42);
        // Threads up into the branches.
        p.setPen(QPen(QColor(200, 160, 90, 200), 3));
        p.drawLine(QPointF(1250, 620), QPointF(1250, 860));
        p.drawLine(QPointF(2480, 330), QPointF(2480, 700));
        bauble(p, r, QPointF(1250, 1120), 230, QColor(205, 150, 45), QColor(210, 170, 80), true);
        bauble(p, r, QPointF(2480, 1130), 390, QColor(175, 12, 22), QColor(215, 175, 85));
        twig(p, r, branchAt({2350, -120}, 1.75, 650, 110, 0.3));
        p.end();
        over(c.image, main);
    }
    // Near lights, far out of focus, at the bottom corners.
    {
        QImage nearL = c.layer();
        Paint p(nearL, c);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        for (int i = 0; i < 14; ++i) {
            const QPointF at(i % 2 ? r.uniform(3000, 3950) : r.uniform(-100, 900),
                             r.uniform(1600, 2250));
            bokeh(p, at, r.uniform(150, 280),
                  QColor(255, 180, 100, static_cast<int>(r.uniform(25, 60))));
        }
        p.end();
        blur(nearL, 4 * c.unit);
        over(c.image, nearL, QPainter::CompositionMode_Plus);
    }
    vignette(c.image, 0.45);
    grain(c.image, 1.8, 39);
}

} // namespace art
