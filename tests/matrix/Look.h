#pragma once
// What a matrix case reads off the X server and its screenshots.

#include "harness/Desktop.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <string>
#include <vector>

namespace snihoviia::test {

// A client window by the instance part of its WM_CLASS, from _NET_CLIENT_LIST.
std::optional<xcb_window_t> clientNamed(Desktop& desk, const std::string& instance);
// The window's edges as one sees them: the manager's frame (by _NET_FRAME_EXTENTS,
// else its top-level parent window), minus the invisible shadow of a client-side
// decorated window (_GTK_FRAME_EXTENTS).
std::optional<QRect> visibleFrame(Desktop& desk, xcb_window_t client);
// The client area alone, in root coordinates.
std::optional<QRect> clientRect(Desktop& desk, xcb_window_t client);

// Panels: viewable windows of type _NET_WM_WINDOW_TYPE_DOCK anywhere in the tree,
// and where asked also untyped bars across most of a screen's width (fluxbox's
// toolbar), in root coordinates; none of the program's.
std::vector<QRect> panels(Desktop& desk, bool untypedBars);
// A window of type _NET_WM_WINDOW_TYPE_DESKTOP is mapped.
bool desktopWindowShown(Desktop& desk);
// The selection owner of `name` on the root window's screen, or none.
xcb_window_t selectionOwner(Desktop& desk, const char* name);
xcb_window_t supportingWm(Desktop& desk);
// _NET_WM_STATE of a client holds _NET_WM_STATE_FULLSCREEN.
bool isFullScreen(Desktop& desk, xcb_window_t client);

// Share of the pixels in `area` that are snow-bright in `after` and were not in `before`.
double newSnowShare(const QImage& before, const QImage& after, QRect area);
// Share of the pixels in `area` that are the same colour (within `tolerance` per
// channel) in both pictures.
double sameShare(const QImage& a, const QImage& b, QRect area, int tolerance = 12);
// Mean absolute difference per channel over `area`.
double meanDifference(const QImage& a, const QImage& b, QRect area);

} // namespace snihoviia::test
