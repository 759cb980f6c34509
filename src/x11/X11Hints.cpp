/*
 * Sends window properties and an input shape through xcb on the connection Qt already holds, so
 * these requests stay in order with Qt's own. Without that connection or a window, nothing is
 * sent. Both functions that write end in a flush, because xcb otherwise keeps requests in its
 * buffer.
 */
#include "X11Hints.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace snihoviia {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // The 0 has the server create a name it does not know yet; XCB_NONE then means the request
    // failed. Each call waits for a round trip.
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

} // namespace

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void setStatesOnAllDesktops(QWindow* window, std::initializer_list<const char*> states) {
    xcb_connection_t* c = qtConnection();
    if (!c || !window) return;
    // winId() creates the native window if there is none yet, so this works before mapping.
    const auto w = static_cast<xcb_window_t>(window->winId());
    // Qt adds its own states to these when it maps the window, keeping ours.
    std::vector<xcb_atom_t> atoms;
    for (const char* s : states) atoms.push_back(atom(c, s));
    // Replacing drops states set earlier. The length counts 32-bit items, not bytes: four states
    // give 4.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    const uint32_t allDesktops = 0xFFFFFFFFu;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(c);
}

void keepBelowOnAllDesktops(QWindow* window) {
    setStatesOnAllDesktops(window, {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY",
                                    "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
}

void clearInputRegion(QWindow* window) {
    xcb_connection_t* c = qtConnection();
    if (!c || !window) return;
    // This reply belongs to the connection's cache and must not be freed, unlike the one in
    // atom().
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!ext || !ext->present) return;
    // XFixes wants its version announced on a connection; Qt has done so on its own.
    const xcb_xfixes_region_t region = xcb_generate_id(c);
    // Zero rectangles make an empty region; passing no region to the next call would restore the
    // default shape instead.
    xcb_xfixes_create_region(c, region, 0, nullptr);
    xcb_xfixes_set_window_shape_region(c, static_cast<xcb_window_t>(window->winId()),
                                       XCB_SHAPE_SK_INPUT, 0, 0, region);
    // The window keeps its own copy of the shape, so the region can go at once.
    xcb_xfixes_destroy_region(c, region);
    xcb_flush(c);
}

} // namespace snihoviia
