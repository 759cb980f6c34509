#pragma once

#include <QRectF>

#include <vector>

namespace snihoviia {

// Depths at the top and the bottom of one screen that panels keep free, points.
struct ScreenInsets {
    double top = 0;
    double bottom = 0;
    friend bool operator==(const ScreenInsets&, const ScreenInsets&) = default;
};

// The insets of `screen` from the reserved edge rectangles of the panels (their
// struts): only rectangles on this screen count, so a panel on one screen of two
// leaves the other alone. A strip along the screen's top edge sets `top`, one along
// its whole bottom edge `bottom`; a narrower one at the bottom (a dock's) sets
// nothing, the drift lying beside that dock; side struts (along the left or right
// edge, taller than wide) set neither.
ScreenInsets screenInsets(const QRectF& screen, const std::vector<QRectF>& reserved);

// The insets of `screen` from the docks and panels shown on it (their frames), for
// the panels that reserve no strut (an autohiding one): a panel along the screen's
// whole bottom edge, within a few points, sets `bottom` to its top, one along the top
// edge `top` to its bottom. A panel counts while it shows: its sliver left on the
// edge while hidden, a side panel and one as deep as half the screen do not; nor does
// a tiny one at the top, narrower than an eighth of the screen. A dock on the bottom
// edge that leaves some of it free is a ledge instead (bottomDocks()).
ScreenInsets dockInsets(const QRectF& screen, const std::vector<QRectF>& panels);

// How deep the top panels are on a screen `screenHeight` high whose compositor fitted a
// surface `fittedHeight` high into the space the panels leave, given insets that may
// also hold the compositor's gaps (sway counts its outer and inner gaps into the
// workspace it reports, so its strips are the bars plus the gaps). What the insets
// hold beyond the panels' whole depth is gaps: taken as alike at the top and the
// bottom, as far as the bottom inset reaches. Insets that hold less are the top's.
double fittedTopInset(double screenHeight, double fittedHeight, const ScreenInsets& insets);

// The docks and panels shown on the bottom edge of `screen` that leave some of it
// free (their parts on the screen): each carries a snow cap of its own, and the drift
// lies on the edge beside them.
std::vector<QRectF> bottomDocks(const QRectF& screen, const std::vector<QRectF>& panels);

// The deeper of two insets, edge by edge.
ScreenInsets deeper(const ScreenInsets& a, const ScreenInsets& b);

// One window of the stacking order as the full-screen test sees it.
struct StackedWindow {
    QRectF frame;
    bool fullScreen = false;
    // Whether it hides what is behind it (docks and desktop windows do not count).
    bool fronts = true;
};

// The full-screen windows of `frontFirst` (front-most first) that no window in front
// of them overlaps.
std::vector<QRectF> frontFullScreen(const std::vector<StackedWindow>& frontFirst);

// Whether a window the window manager draws itself (fluxbox's toolbar and slit, which
// carry no window type) lies as a panel on one of `screens`: its part on the screen
// touches an edge, is at least as long along that edge as it is deep, and reaches no
// deeper than a quarter of the screen (a frame of a maximised window does not).
bool alongScreenEdge(const QRectF& window, const std::vector<QRectF>& screens);

// Positions into a list of windows that make it front-most first by the X server's own
// stacking, given where each window's top-level window stands among the root's
// children (0 = bottom; -1: not found). Windows in one top-level keep their order.
// With any not found the list's own order stands: a partial order would be a guess.
std::vector<size_t> frontFirstByStacking(const std::vector<int>& stackIndex);

// Whether one of `fullScreen` covers `screen` (nearly all of it: a window manager may
// leave a pixel row or a border).
bool screenIsFullScreen(const QRectF& screen, const std::vector<QRectF>& fullScreen);

} // namespace snihoviia
