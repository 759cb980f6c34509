/*
 * Reads windows, properties and pixels back from the X server and from screenshots, and turns them
 * into plain values. The X helpers make blocking round trips and keep no state, so each call sees
 * the server as it is then. A window may vanish between two requests, and a missing reply gives an
 * empty result instead of an error. The window searches walk the tree from the root and then
 * filter by property and rectangle. The picture functions clip the area to both images before they
 * compare pixels.
 */
#include "Look.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace snihoviia::test {

namespace {

// `most` counts 32-bit items, not bytes. An absent property has format 0, and one of another type
// comes back without a value, so both give an empty list.
std::vector<uint32_t> cardinals(Desktop& desk, xcb_window_t w, const char* name, xcb_atom_t type,
                                uint32_t most = 1024) {
    xcb_connection_t* c = desk.connection();
    Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, desk.atom(name), type, 0, most), nullptr)};
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.p));
    // The value length is in bytes: a list of three windows reports 12, and 12 / 4 gives 3.
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.p) / 4);
}

// The raw bytes of the property: the instance, a zero byte, the class, a zero byte. Callers cut or
// match the front part themselves.
std::string wmClass(Desktop& desk, xcb_window_t w) {
    xcb_connection_t* c = desk.connection();
    Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr)};
    if (!r) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.p)),
                       size_t(xcb_get_property_value_length(r.p)));
}

bool hasType(Desktop& desk, xcb_window_t w, xcb_atom_t type) {
    const auto types = cardinals(desk, w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
    return std::find(types.begin(), types.end(), type) != types.end();
}

struct Seen {
    xcb_window_t id;
    QRect rect;
    int depth;
};

// Viewable windows down to `deepest`, in root coordinates.
void walk(Desktop& desk, xcb_window_t w, int deepest, std::vector<Seen>& out) {
    walkTree(desk.connection(), w, [&](xcb_window_t k, const xcb_get_window_attributes_reply_t* a, int depth) {
        // A child of an unmapped window cannot be viewable, so nothing below is lost by stopping
        // here.
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) return false;
        if (const auto r = clientRect(desk, k)) out.push_back({k, *r, depth});
        return depth < deepest;
    });
}

} // namespace

std::optional<xcb_window_t> clientNamed(Desktop& desk, const std::string& instance) {
    for (xcb_window_t w : cardinals(desk, desk.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        const std::string cls = wmClass(desk, w);
        if (cls.substr(0, cls.find('\0')) == instance) return w;
    }
    return std::nullopt;
}

std::optional<QRect> clientRect(Desktop& desk, xcb_window_t w) {
    xcb_connection_t* c = desk.connection();
    Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)};
    // Translating the window's own origin gives root coordinates however deep it is nested; its
    // geometry alone is relative to the parent.
    Freed<xcb_translate_coordinates_reply_t> p{xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, w, desk.root(), 0, 0), nullptr)};
    if (!g || !p) return std::nullopt;
    return QRect(p->dst_x, p->dst_y, g->width, g->height);
}

std::optional<QRect> visibleFrame(Desktop& desk, xcb_window_t client) {
    auto r = clientRect(desk, client);
    if (!r) return std::nullopt;
    const auto e = cardinals(desk, client, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
    if (e.size() == 4) {
        // The extents come as left, right, top, bottom, hence the indexes 0, 2, 1, 3. A 600x200
        // client at 300,330 with extents 1, 1, 24, 1 becomes 602x225 at 299,306.
        r = r->adjusted(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
    } else if (const auto f = desk.frameOf(client)) {
        r = f;
    }
    const auto g = cardinals(desk, client, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
    // The same order with the signs turned, since this shadow lies inside the window and has to
    // come off.
    if (g.size() == 4) r = r->adjusted(int(g[0]), int(g[2]), -int(g[1]), -int(g[3]));
    return r;
}

std::vector<QRect> panels(Desktop& desk, bool untypedBars) {
    std::vector<Seen> all;
    walk(desk, desk.root(), 2, all);
    const QSize root = desk.rootSize();
    const xcb_atom_t dock = desk.atom("_NET_WM_WINDOW_TYPE_DOCK");
    std::vector<QRect> out;
    for (const Seen& s : all) {
        if (wmClass(desk, s.id).rfind("snihoviia", 0) == 0) continue;
        // A panel slid mostly off the screen has its centre outside the root and is not counted;
        // slivers are dropped too.
        if (!QRect(QPoint(), root).contains(s.rect.center()) || s.rect.width() < 16 ||
            s.rect.height() < 8)
            continue;
        const bool bar = untypedBars && s.depth == 0 && s.rect.width() > 1200 && s.rect.height() < 60;
        if (!bar && !hasType(desk, s.id, dock)) continue;
        // A frame and the client filling it can share one rectangle, which is listed once.
        if (std::find(out.begin(), out.end(), s.rect) == out.end()) out.push_back(s.rect);
    }
    return out;
}

bool desktopWindowShown(Desktop& desk) {
    std::vector<Seen> all;
    walk(desk, desk.root(), 2, all);
    const xcb_atom_t type = desk.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    return std::any_of(all.begin(), all.end(), [&](const Seen& s) { return hasType(desk, s.id, type); });
}

xcb_window_t selectionOwner(Desktop& desk, const char* name) {
    xcb_connection_t* c = desk.connection();
    Freed<xcb_get_selection_owner_reply_t> r{
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, desk.atom(name)), nullptr)};
    return r ? r->owner : XCB_NONE;
}

xcb_window_t supportingWm(Desktop& desk) {
    const auto v = cardinals(desk, desk.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1);
    return v.empty() ? XCB_NONE : v[0];
}

bool isFullScreen(Desktop& desk, xcb_window_t client) {
    const auto state = cardinals(desk, client, "_NET_WM_STATE", XCB_ATOM_ATOM);
    return std::find(state.begin(), state.end(), desk.atom("_NET_WM_STATE_FULLSCREEN")) != state.end();
}

namespace {
bool snowy(QRgb p) { return qRed(p) > 225 && qGreen(p) > 225 && qBlue(p) > 225; }
} // namespace

// The result is relative to the clipped area: 240 newly bright pixels in a 100x4 strip give 0.6.
// No overlap gives 0.
double newSnowShare(const QImage& before, const QImage& after, QRect area) {
    area = area.intersected(before.rect()).intersected(after.rect());
    if (area.isEmpty()) return 0;
    long n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (snowy(after.pixel(x, y)) && !snowy(before.pixel(x, y))) ++n;
    return double(n) / (double(area.width()) * area.height());
}

// All three channels must agree, the limit included: with a tolerance of 12, a difference of 12
// passes and 13 does not.
double sameShare(const QImage& a, const QImage& b, QRect area, int tolerance) {
    area = area.intersected(a.rect()).intersected(b.rect());
    if (area.isEmpty()) return 0;
    long n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(q)) <= tolerance)
                ++n;
        }
    return double(n) / (double(area.width()) * area.height());
}

double meanDifference(const QImage& a, const QImage& b, QRect area) {
    area = area.intersected(a.rect()).intersected(b.rect());
    // The largest possible difference, so pictures without a common area never pass for equal.
    if (area.isEmpty()) return 255;
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    // Three channels per pixel: (10,20,30) against (40,20,0) sums to 60 and gives 20.
    return sum / (3.0 * area.width() * area.height());
}

} // namespace snihoviia::test
