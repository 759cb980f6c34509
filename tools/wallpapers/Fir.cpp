/*
 * Paints a fir as many separately randomised branches laid over a dark body and trunk. fir() works
 * out the proportions, paints the backing shapes and then calls branch() tier by tier from the top
 * down, so lower branches overlap those above. Both functions draw from the caller's one Rng, so
 * adding, removing or reordering a draw changes the rest of the tree and whatever is painted after
 * it with that generator.
 */
#include "Fir.h"

#include "Canvas.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace art {

// Gives a at t = 0 and b at t = 1. Keep t within 0…1, as the callers here do, since fromRgbF()
// expects components in that range.
QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF(), t)),
                            static_cast<float>(mix(a.greenF(), b.greenF(), t)),
                            static_cast<float>(mix(a.blueF(), b.blueF(), t)),
                            static_cast<float>(mix(a.alphaF(), b.alphaF(), t)));
}

namespace {

// Cut off just below the true value, which keeps sin(pi * k / steps) from going negative at k =
// steps; pow() with a negative base and exponent 0.6 in branch() would give NaN.
constexpr double pi = 3.14159265358979;

// Needs at least one point, because front() is read unconditionally.
QPainterPath polygon(const std::vector<QPointF>& pts) {
    QPainterPath path;
    path.moveTo(pts.front());
    for (size_t i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i]);
    path.closeSubpath();
    return path;
}

// One branch from the trunk at `root` towards `side` (−1 left, 1 right), `length` units:
// it droops towards the tip, needles hang from its underside, snow lies along its top.
void branch(QPainter& p, Rng& r, QPointF root, double side, double length, const FirLook& look,
            double litSide, double snowScale) {
    // The sixth-power term in centre() takes back a tenth of the droop at the tip, easing the fall
    // there. With length 100 and a droop of 30, the tip ends 27 units below the root.
    const double droop = length * r.uniform(0.22, 0.42);
    // Long branches are slender: thickness grows more slowly than length.
    const double thick = length * r.uniform(0.16, 0.24) / (1 + length / 180) + 0.8;
    const double fuzz = look.detail;
    // Short branches still get 5 segments, and from 108 units on the count stays at 18.
    const int steps = std::clamp(static_cast<int>(length / 6), 5, 18);
    auto centre = [&](double u) {
        return root +
               QPointF(side * length * u, droop * std::pow(u, 1.6) - droop * 0.1 * std::pow(u, 6));
    };
    std::vector<QPointF> upper, lower;
    const double clusters = std::max(3.0, length / 25), phase = r.uniform(0, 6.28);
    for (int k = 0; k <= steps; ++k) {
        const double u = double(k) / steps;
        const QPointF c = centre(u);
        const double taper = 1 - 0.75 * u;
        // Each random offset here is scaled by fuzz, so detail 0 leaves a smooth tapering outline.
        upper.push_back(c - QPointF(0, thick * 0.3 * taper + r.uniform(0, 0.08) * thick * fuzz));
        // Needles hang in clusters along the underside.
        const double cluster = std::pow(std::max(0.0, std::sin(u * clusters + phase)), 2);
        const double hang =
            thick * (0.5 * taper + (0.15 + 0.6 * cluster) * fuzz * r.uniform(0.6, 1.0));
        lower.push_back(c + QPointF(r.uniform(-0.3, 0.3) * thick * fuzz, hang));
    }
    std::vector<QPointF> outline = upper;
    // The lower edge is appended backwards, tip to root, so the outline runs round the branch once
    // without crossing itself.
    outline.insert(outline.end(), lower.rbegin(), lower.rend());

    const QPointF tip = centre(1);
    QLinearGradient g(root, tip);
    // Branches on the side the light comes from take its strength, the others a fixed 0.15. With
    // light 0.5, right-hand branches get 0.5 and left-hand ones 0.15; light 0 gives 0.15 on both
    // sides.
    const double lit = litSide * side > 0 ? std::abs(litSide) : 0.15;
    g.setColorAt(0, look.dark);
    g.setColorAt(1, blend(look.dark, look.lit, 0.35 + 0.65 * lit));
    p.fillPath(polygon(outline), g);

    // About one branch in eight stays bare. Returning here also skips the draws below, so a bare
    // tree and a snowy one from the same seed do not have the same branches.
    if (look.snowAmount * snowScale <= 0 || r.chance(0.12)) return;
    // Snow from a little way out to near the tip, lumpy, thickest in the middle.
    const double a = r.uniform(0.05, 0.25), b = r.uniform(0.8, 1.0);
    const double depth = thick * 0.9 * look.snowAmount * snowScale * r.uniform(0.6, 1.3);
    const double ph1 = r.uniform(0, 6.28), ph2 = r.uniform(0, 6.28);
    std::vector<QPointF> top, base;
    for (int k = 0; k <= steps; ++k) {
        const double u = mix(a, b, double(k) / steps);
        const QPointF c = centre(u);
        const double taper = 1 - 0.75 * u;
        const double env = std::pow(std::sin(pi * k / steps), 0.6);
        // Lies between 0.35 and 1.15, so the top of the snow does not dip below the branch's edge.
        const double lump = 0.75 + 0.25 * std::sin(u * 13 + ph1) + 0.15 * std::sin(u * 31 + ph2);
        const QPointF edge = c - QPointF(0, thick * 0.3 * taper);
        top.push_back(edge - QPointF(0, depth * env * lump));
        base.push_back(edge + QPointF(0, depth * env * 0.35 + thick * 0.05));
    }
    std::vector<QPointF> cap = top;
    cap.insert(cap.end(), base.rbegin(), base.rend());
    QLinearGradient s(0, root.y() - depth, 0, root.y() + droop + depth * 0.4);
    const double sl = 0.55 + 0.45 * lit;
    s.setColorAt(0, blend(look.snowShade, look.snow, sl));
    s.setColorAt(1, blend(look.snowShade, look.snow, sl * 0.3));
    p.fillPath(polygon(cap), s);
}

} // namespace

void fir(QPainter& p, Rng& r, QPointF foot, double height, const FirLook& look) {
    const double top = foot.y() - height;
    const double lowest = foot.y() - height * r.uniform(0.03, 0.08);
    const double half = height * r.uniform(0.2, 0.25) * look.slender;
    // Tiers grow with the square root of the height: 100 units give 18, 400 give 31, and the cap
    // of 70 is reached at 2500.
    const int levels = std::clamp(static_cast<int>(5 + std::sqrt(height) * 1.3), 8, 70);
    const double lean = r.uniform(-0.015, 0.015) * height;
    // t runs from 0 at the top to 1 at the foot, so the lean shifts the top and leaves the foot in
    // place.
    auto axis = [&](double t) { return foot.x() + lean * (1 - t); };

    p.save();
    p.setPen(Qt::NoPen);
    // The shaded body behind the branches, so the tree is not see-through; it ends at the
    // lowest branches and narrows there, so no edge of it shows beneath them.
    {
        // The height of the last tier's roots. It repeats the formula of the branch loop below
        // with t = 1 − 0.5 / levels, so change both together.
        const double lastRoot =
            top + height * 0.03 + (1 - 0.5 / levels) * (lowest - top - height * 0.03);
        auto width = [&](double t) {
            return half * 0.55 * std::pow(t, 0.9) * (1 - 0.6 * smoothstep(0.8, 1, t));
        };
        std::vector<QPointF> body;
        for (int k = 0; k <= 12; ++k) {
            const double t = k / 12.0;
            body.emplace_back(axis(t) + width(t), top + height * 0.05 + t * (lastRoot - top));
        }
        for (int k = 12; k >= 0; --k) {
            const double t = k / 12.0;
            body.emplace_back(axis(t) - width(t), top + height * 0.05 + t * (lastRoot - top));
        }
        p.fillPath(polygon(body), look.dark);
    }
    const double tw = std::max(1.2, height * 0.018);
    p.fillRect(QRectF(foot.x() - tw / 2, top + height * 0.1, tw, height * 0.9 + 1),
               blend(look.dark, QColor(18, 10, 6), 0.4));

    // The leader at the top.
    {
        const double len = height * 0.05;
        p.setPen(QPen(look.dark, std::max(1.0, tw * 0.7), Qt::SolidLine, Qt::RoundCap));
        // Reaches down a tenth of the height, to where the trunk rectangle begins.
        p.drawLine(QPointF(axis(0), top), QPointF(axis(0), top + len * 2));
        p.setPen(Qt::NoPen);
    }

    for (int k = 0; k < levels; ++k) {
        const double t = (k + 0.5) / levels;
        const double y = top + height * 0.03 + t * (lowest - top - height * 0.03);
        const double profile = std::pow(t, 0.9);
        for (double side : {-1.0, 1.0}) {
            const double len = half * (0.07 + 0.93 * profile) * r.uniform(0.62, 1.15);
            // The jitter stays under half a tier spacing either way, enough to hide the regular
            // rows. Snow thins from nearly full at the top to just over half at the bottom.
            branch(p, r, QPointF(axis(t), y + r.uniform(-0.45, 0.45) * height / levels), side, len,
                   look, look.light, 1 - 0.45 * t);
        }
        // Branches towards the viewer, foreshortened into short clumps over the trunk.
        if (k > 1) {
            // The root is set back against the branch's direction by 0.3 of its length, so the
            // clump straddles the trunk instead of starting at it.
            const double len = half * profile * r.uniform(0.15, 0.45);
            const double side = r.chance(0.5) ? -1 : 1;
            branch(p, r, QPointF(axis(t) - side * len * 0.3, y + height / levels * 0.5), side, len,
                   look, look.light, 0.8 - 0.4 * t);
        }
    }
    // A soft drift of snow round the foot hides where the trunk meets the ground.
    if (look.snowAmount > 0 && look.detail > 0.5) {
        const QPointF c(foot.x(), foot.y() - height * 0.01);
        const double rx = half * 0.6, ry = std::max(2.0, height * 0.035);
        QColor shade = look.snowShade, lit = look.snow;
        shade.setAlphaF(0.9f);
        lit.setAlphaF(0.45f);
        // The wide shaded mound goes first; the smaller, fainter highlight lies over it, slightly
        // higher.
        glow(p, c, rx, ry, shade);
        glow(p, c - QPointF(0, ry * 0.3), rx * 0.7, ry * 0.6, lit);
    }
    p.restore();
}

} // namespace art
