/*
 * Asks the server through RandR for its active monitors and keeps their pixel rectangles by name.
 * The lookups match a QScreen by that name and convert between pixels and Qt's units, falling back
 * to Qt's geometry when the name is unknown or its rectangle empty.
 */
#include "ScreenFrames.h"

#include "X11Hints.h"

#include <QScreen>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace snihoviia {

ScreenFrames ScreenFrames::read() {
    ScreenFrames out;
    xcb_connection_t* c = qtConnection();
    if (!c) return out;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (!ext || !ext->present) return out;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Qt has agreed on a RandR version on this connection; before 1.5 this fails.
    xcb_randr_get_monitors_reply_t* r =
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr);
    if (!r) return out;
    // All name requests go out before the first reply is awaited, so the monitors share one round
    // trip. The rectangles are copied because the reply is freed before they are used.
    std::vector<std::pair<xcb_get_atom_name_cookie_t, QRect>> asked;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem;
         xcb_randr_monitor_info_next(&it))
        asked.emplace_back(xcb_get_atom_name(c, it.data->name),
                           QRect(it.data->x, it.data->y, it.data->width, it.data->height));
    std::free(r);
    for (const auto& [cookie, rect] : asked) {
        xcb_get_atom_name_reply_t* n = xcb_get_atom_name_reply(c, cookie, nullptr);
        if (!n) continue;
        // The name in the reply is not null-terminated, so its length must be passed.
        out.monitors_[QString::fromLatin1(xcb_get_atom_name_name(n),
                                          xcb_get_atom_name_name_length(n))] = rect;
        std::free(n);
    }
    return out;
}

QRect ScreenFrames::native(const QScreen* screen) const {
    const auto m = monitors_.find(screen->name());
    if (m != monitors_.end() && !m->second.isEmpty()) return m->second;
    const QRect g = screen->geometry();
    // Only the size is scaled: 1920×1080 at ratio 2 becomes 3840×2160, with the corner unchanged.
    return QRect(g.topLeft(), (QSizeF(g.size()) * screen->devicePixelRatio()).toSize());
}

QRect ScreenFrames::frame(const QScreen* screen) const {
    const auto m = monitors_.find(screen->name());
    if (m == monitors_.end() || m->second.isEmpty()) return screen->geometry();
    // The reverse of native()'s fallback: a 3840×2160 monitor at x 3840 with ratio 2 gives
    // 1920×1080, still at x 3840.
    return QRect(m->second.topLeft(),
                 (QSizeF(m->second.size()) / screen->devicePixelRatio()).toSize());
}

} // namespace snihoviia
