/*
 * Turns a region into X rectangles and makes them a window's bounding shape through the Shape
 * extension; without a connection, a window or the extension it does nothing.
 */
#include "BoundingShape.h"

#include "X11Hints.h"

#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <vector>

namespace snihoviia {

void setBoundingShape(QWindow* window, const QRegion& region) {
    xcb_connection_t* c = qtConnection();
    if (!c || !window) return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shape_id);
    if (!ext || !ext->present) return;
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : region)
        rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    // QRegion iterates its rectangles sorted by y, then x, in bands, which is the order promised
    // here. An empty region sends zero rectangles, leaving nothing of the window to show.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED,
                         static_cast<xcb_window_t>(window->winId()), 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
    xcb_flush(c);
}

} // namespace snihoviia
