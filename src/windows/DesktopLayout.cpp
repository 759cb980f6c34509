/*
 * Sorts panels and windows by where they touch a screen, with plain geometry and no state kept
 * between calls. Most tests first clip a rectangle to the screen, then look at which edges the
 * rest reaches and how deep it is. placeOf() decides for both dockInsets() and bottomDocks(), so a
 * panel is either an inset or a ledge, never both. Rectangles must share one coordinate space with
 * y growing downwards.
 */
#include "DesktopLayout.h"

#include <algorithm>

namespace snihoviia {

namespace {

// Whether a strip on a screen reaches from its left edge to its right one.
bool spansWidth(const QRectF& on, const QRectF& screen, double slack) {
    return on.left() <= screen.left() + slack && on.right() >= screen.right() - slack;
}

constexpr double edgeSlack = 4;  // a dock set off its edge by a border or a gap
constexpr double shownDepth = 8; // xfce4-panel leaves 3 points while it hides

enum class DockPlace { none, top, bottom, bottomLedge };

// On a 1920 × 1080 screen a panel at (600, 1030) sized 700 × 50 ends at 1080 but starts 600 from
// the left: a bottomLedge. The same strip 1920 wide is a bottom.
DockPlace placeOf(const QRectF& screen, const QRectF& p) {
    constexpr double tinyShare = 1.0 / 8;
    const QRectF on = p.intersected(screen);
    // Depth is that of the clipped part, so a 40-point panel slid out to its last 3 points counts
    // as hidden.
    if (on.isEmpty() || on.height() < shownDepth || on.height() > screen.height() / 2) return DockPlace::none;
    const bool atSide = on.left() <= screen.left() + edgeSlack || on.right() >= screen.right() - edgeSlack;
    // Must come before the edge tests: a tall side panel usually touches the top or bottom edge as
    // well. A square one in a corner also counts as a side panel.
    if (atSide && on.height() >= on.width()) return DockPlace::none;
    if (on.bottom() >= screen.bottom() - edgeSlack)
        return spansWidth(on, screen, edgeSlack) ? DockPlace::bottom : DockPlace::bottomLedge;
    if (on.top() <= screen.top() + edgeSlack && on.width() >= screen.width() * tinyShare) return DockPlace::top;
    return DockPlace::none;
}

} // namespace

// Strips on the same edge do not add up, the deepest wins: 30 and 24 at the top give 30.
ScreenInsets screenInsets(const QRectF& screen, const std::vector<QRectF>& reserved) {
    ScreenInsets out;
    // Half a point of slack: struts are whole pixels, screens of a scaled desktop not.
    constexpr double slack = 0.5;
    for (const QRectF& r : reserved) {
        const QRectF on = r.intersected(screen);
        if (on.isEmpty()) continue;
        // A side strut: along the left or right edge, taller than wide.
        const bool atSide = on.left() <= screen.left() + slack || on.right() >= screen.right() - slack;
        if (atSide && on.height() >= on.width()) continue;
        // A strip as deep as half the screen is no panel; it would leave no room for snow.
        if (on.height() > screen.height() / 2) continue;
        if (on.top() <= screen.top() + slack) out.top = std::max(out.top, on.bottom() - screen.top());
        // A narrower one at the bottom is a dock's: the drift lies beside it, on the edge.
        else if (on.bottom() >= screen.bottom() - slack && spansWidth(on, screen, slack))
            out.bottom = std::max(out.bottom, screen.bottom() - on.top());
    }
    return out;
}

// Depth is measured from the screen's edge, so a gap counts in: a top panel 30 high that starts at
// 3 gives 33.
ScreenInsets dockInsets(const QRectF& screen, const std::vector<QRectF>& panels) {
    ScreenInsets out;
    for (const QRectF& p : panels) {
        const QRectF on = p.intersected(screen);
        switch (placeOf(screen, p)) {
        case DockPlace::bottom:
            out.bottom = std::max(out.bottom, screen.bottom() - on.top());
            break;
        case DockPlace::top:
            out.top = std::max(out.top, on.bottom() - screen.top());
            break;
        // A ledge must not raise the whole bottom; bottomDocks() returns it instead.
        case DockPlace::bottomLedge:
        case DockPlace::none:
            break;
        }
    }
    return out;
}

// Example: a screen 1080 high, fitted 1050, insets 40 and 10. They hold 50 where the panels take
// 30, so 20 is gaps, 10 of it at the bottom, and the top panels are 40 - 10 = 30 deep.
double fittedTopInset(double screenHeight, double fittedHeight, const ScreenInsets& insets) {
    const double gaps = insets.top + insets.bottom - (screenHeight - fittedHeight);
    if (!(gaps > 0)) return insets.top;
    // What the bottom inset cannot hold of its half is taken off the top.
    const double bottomGap = std::min(insets.bottom, gaps / 2);
    return std::max(0.0, insets.top - (gaps - bottomGap));
}

std::vector<QRectF> bottomDocks(const QRectF& screen, const std::vector<QRectF>& panels) {
    std::vector<QRectF> out;
    for (const QRectF& p : panels)
        if (placeOf(screen, p) == DockPlace::bottomLedge) out.push_back(p.intersected(screen));
    return out;
}

ScreenInsets deeper(const ScreenInsets& a, const ScreenInsets& b) {
    return {std::max(a.top, b.top), std::max(a.bottom, b.bottom)};
}

std::vector<QRectF> frontFullScreen(const std::vector<StackedWindow>& frontFirst) {
    std::vector<QRectF> out;
    std::vector<QRectF> inFront;
    for (const StackedWindow& w : frontFirst) {
        if (w.frame.isEmpty()) continue;
        // Frames that merely share an edge do not intersect, so a window on the neighbouring
        // screen covers nothing here.
        if (w.fullScreen &&
            std::none_of(inFront.begin(), inFront.end(),
                         [&](const QRectF& f) { return f.intersects(w.frame); }))
            out.push_back(w.frame);
        // Added after the test, or a window would count as covering itself.
        if (w.fronts) inFront.push_back(w.frame);
    }
    return out;
}

bool alongScreenEdge(const QRectF& window, const std::vector<QRectF>& screens) {
    constexpr double slack = 0.5;
    for (const QRectF& s : screens) {
        const QRectF on = window.intersected(s);
        if (on.isEmpty()) continue;
        const bool topOrBottom = on.top() <= s.top() + slack || on.bottom() >= s.bottom() - slack;
        const bool side = on.left() <= s.left() + slack || on.right() >= s.right() - slack;
        // A maximised 1920 × 1080 window touches the edges but is deeper than 270, so it fails; a
        // toolbar 24 high passes.
        if (topOrBottom && on.width() >= on.height() && on.height() <= s.height() / 4) return true;
        if (side && on.height() >= on.width() && on.width() <= s.width() / 4) return true;
    }
    return false;
}

std::vector<size_t> frontFirstByStacking(const std::vector<int>& stackIndex) {
    std::vector<size_t> order(stackIndex.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (std::any_of(stackIndex.begin(), stackIndex.end(), [](int i) { return i < 0; }))
        return order;
    // Stable, to keep ties in list order: {2, 5, 2} gives 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return stackIndex[a] > stackIndex[b]; });
    return order;
}

bool screenIsFullScreen(const QRectF& screen, const std::vector<QRectF>& fullScreen) {
    const double area = screen.width() * screen.height();
    // Without this an empty screen would pass as covered, as 0 >= 0 holds.
    if (area <= 0) return false;
    return std::any_of(fullScreen.begin(), fullScreen.end(), [&](const QRectF& f) {
        const QRectF on = f.intersected(screen);
        return on.width() * on.height() >= 0.95 * area;
    });
}

} // namespace snihoviia
