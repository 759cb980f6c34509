#include "X11WindowSource.h"

#include "X11ChangeWatcher.h"

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "windows/DesktopLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>

namespace snihoviia {

namespace {

// Frees an xcb reply when it goes out of scope.
template <class T> struct Reply {
    T* r = nullptr;
    explicit Reply(T* p) : r(p) {}
    ~Reply() { std::free(r); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return r; }
    explicit operator bool() const { return r != nullptr; }
};

// A reply, with a vanished window's error dropped quietly.
template <class T, class Cookie, class Fn>
Reply<T> collect(xcb_connection_t* c, Cookie cookie, Fn fn) {
    xcb_generic_error_t* err = nullptr;
    T* r = fn(c, cookie, &err);
    std::free(err);
    return Reply<T>(r);
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_get_property_cookie_t k) {
    return collect<xcb_get_property_reply_t>(c, k, xcb_get_property_reply);
}

// The 32-bit values of a property reply, empty when absent or of another format.
std::vector<uint32_t> values32(const Reply<xcb_get_property_reply_t>& r) {
    if (!r || r->format != 32 || r->type == XCB_NONE) return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.r));
    const int n = xcb_get_property_value_length(r.r) / 4;
    return std::vector<uint32_t>(v, v + n);
}

std::optional<uint32_t> cardinal(const Reply<xcb_get_property_reply_t>& r) {
    const auto v = values32(r);
    if (v.empty()) return std::nullopt;
    return v[0];
}

bool contains(const std::vector<uint32_t>& v, xcb_atom_t a) {
    return a != XCB_NONE && std::find(v.begin(), v.end(), a) != v.end();
}

// Everything asked about one window in a read; all requests go out before any
// reply is collected, so a read costs one round trip however many windows there are.
struct Pending {
    xcb_window_t id;
    xcb_get_window_attributes_cookie_t attrs;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t pid, type, state, desktop, frame, gtkFrame, opacity, strut,
        strutPartial;
    xcb_query_tree_cookie_t tree; // its parent, the first step to its top-level window
    // The window manager's frame, where a read before found no frame extents, and
    // the frame's parent: with the client's own it tells whether it still holds it.
    struct FrameAsked {
        xcb_get_geometry_cookie_t geometry;
        xcb_query_tree_cookie_t frameTree;
    };
    std::optional<FrameAsked> topLevel;
};

// A client's frame found by walking up from it, and the parent it had then.
struct Framed {
    xcb_window_t parent;
    xcb_window_t top; // the ancestor below the root; the client itself when unframed
};

// What one on-screen client adds to the desktop besides its entry.
struct Seen {
    RawWindow raw;
    QRect px; // its frame, root pixels
    QRect client; // the client window itself, root pixels
    bool noExtents = false; // the manager published no frame extents
    bool fullScreen = false;
    bool dock = false;
    bool loose = false; // a dock outside the client list
    bool managersOwn = false; // a window of the window manager's own, not a frame
    xcb_window_t parent = XCB_NONE;
    std::vector<uint32_t> strut; // 12 values of _NET_WM_STRUT_PARTIAL, or 4 of _NET_WM_STRUT
};

// A window's outer rectangle (border included), root pixels, from its geometry
// relative to the root window.
QRect outer(const xcb_get_geometry_reply_t& g) {
    const int b = g.border_width;
    return QRect(g.x, g.y, g.width + 2 * b, g.height + 2 * b);
}

} // namespace

std::vector<QRect> strutRects(const std::vector<uint32_t>& v, QSize root) {
    std::vector<QRect> out;
    if (v.size() < 4) return out;
    const bool partial = v.size() >= 12;
    auto span = [&](size_t i, int whole) {
        if (!partial) return std::pair<int, int>(0, whole);
        const int from = int(v[i]);
        return std::pair<int, int>(from, std::max(0, int(v[i + 1]) - from + 1));
    };
    const int l = int(v[0]), r = int(v[1]), t = int(v[2]), b = int(v[3]);
    if (l > 0) {
        const auto [y, h] = span(4, root.height());
        out.emplace_back(0, y, l, h);
    }
    if (r > 0) {
        const auto [y, h] = span(6, root.height());
        out.emplace_back(root.width() - r, y, r, h);
    }
    if (t > 0) {
        const auto [x, w] = span(8, root.width());
        out.emplace_back(x, 0, w, t);
    }
    if (b > 0) {
        const auto [x, w] = span(10, root.width());
        out.emplace_back(x, root.height() - b, w, b);
    }
    return out;
}

struct X11WindowSource::Impl {
    xcb_connection_t* c = nullptr;
    int screenNumber = 0;
    xcb_window_t root = XCB_NONE;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    bool hasRes = false;
    xcb_atom_t gtkFrameExtents = XCB_NONE;
    xcb_atom_t opacity = XCB_NONE;
    double buttonAt = -1; // when the button was last asked, seconds
    bool button = false;
    DesktopState desktop;
    std::vector<xcb_window_t> snowWindows; // our overlays
    std::vector<QRectF> aboveSnow; // as of the last read
    int32_t snowOwner = 0; // our process
    // Clients without frame extents and the manager's frame around each (the
    // root's child that holds it), kept while the client stays in that frame.
    std::unordered_map<xcb_window_t, Framed> topLevel;
    std::vector<xcb_window_t> rootChildren; // sorted, as of the last search for loose docks
    std::vector<xcb_window_t> looseDocks;
    // Root children the window manager's own connection made (its frames among them),
    // as of the last search; those that hold no client and lie along a screen edge
    // are its panels.
    std::vector<xcb_window_t> managersOwn;
    uint32_t idMask = 0; // the client part of a window id is what this mask leaves out

    xcb_atom_t intern(const char* name) {
        auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
        auto r = collect<xcb_intern_atom_reply_t>(c, cookie, xcb_intern_atom_reply);
        return r ? r->atom : XCB_NONE;
    }

    // Layer 0 for normal, dialog and utility windows not kept above or below.
    int layerOf(const std::vector<uint32_t>& types, const std::vector<uint32_t>& states) const {
        if (contains(states, ewmh._NET_WM_STATE_ABOVE)) return layer::above;
        if (contains(states, ewmh._NET_WM_STATE_BELOW)) return layer::below;
        const xcb_ewmh_connection_t& e = ewmh;
        for (uint32_t t : types) {
            if (t == e._NET_WM_WINDOW_TYPE_NORMAL || t == e._NET_WM_WINDOW_TYPE_DIALOG ||
                t == e._NET_WM_WINDOW_TYPE_UTILITY || t == e._NET_WM_WINDOW_TYPE_TOOLBAR)
                return layer::normal;
            if (t == e._NET_WM_WINDOW_TYPE_DESKTOP) return layer::desktop;
            if (t == e._NET_WM_WINDOW_TYPE_DOCK) return layer::dock;
            if (t == e._NET_WM_WINDOW_TYPE_MENU || t == e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU ||
                t == e._NET_WM_WINDOW_TYPE_POPUP_MENU || t == e._NET_WM_WINDOW_TYPE_COMBO)
                return layer::menu;
            if (t == e._NET_WM_WINDOW_TYPE_TOOLTIP || t == e._NET_WM_WINDOW_TYPE_DND) return layer::tooltip;
            if (t == e._NET_WM_WINDOW_TYPE_NOTIFICATION) return layer::notification;
            if (t == e._NET_WM_WINDOW_TYPE_SPLASH) return layer::splash;
        }
        return layer::normal; // no known type: a normal window
    }

    Pending ask(xcb_window_t w) const {
        auto prop = [&](xcb_atom_t a, xcb_atom_t type) {
            return xcb_get_property(c, 0, w, a, type, 0, 16);
        };
        Pending p{};
        p.id = w;
        p.attrs = xcb_get_window_attributes(c, w);
        p.geometry = xcb_get_geometry(c, w);
        p.origin = xcb_translate_coordinates(c, w, root, 0, 0);
        p.pid = prop(ewmh._NET_WM_PID, XCB_ATOM_CARDINAL);
        p.type = prop(ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM);
        p.state = prop(ewmh._NET_WM_STATE, XCB_ATOM_ATOM);
        p.desktop = prop(ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL);
        p.frame = prop(ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
        p.gtkFrame = prop(gtkFrameExtents, XCB_ATOM_CARDINAL);
        p.opacity = prop(opacity, XCB_ATOM_CARDINAL);
        p.strut = prop(ewmh._NET_WM_STRUT, XCB_ATOM_CARDINAL);
        p.strutPartial = prop(ewmh._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL);
        p.tree = xcb_query_tree(c, w);
        if (const auto t = topLevel.find(w); t != topLevel.end())
            p.topLevel = Pending::FrameAsked{xcb_get_geometry(c, t->second.top), xcb_query_tree(c, t->second.top)};
        return p;
    }

    // What one window shows, or nothing when it is not on screen now (vanished,
    // unmapped, minimised, on another desktop).
    std::optional<Seen> answer(const Pending& p, std::optional<uint32_t> currentDesktop) {
        auto attrs = collect<xcb_get_window_attributes_reply_t>(c, p.attrs,
                                                                xcb_get_window_attributes_reply);
        auto geo = collect<xcb_get_geometry_reply_t>(c, p.geometry, xcb_get_geometry_reply);
        auto org = collect<xcb_translate_coordinates_reply_t>(c, p.origin,
                                                              xcb_translate_coordinates_reply);
        auto pid = property(c, p.pid);
        auto type = property(c, p.type);
        auto state = property(c, p.state);
        auto desktopProp = property(c, p.desktop);
        auto frame = property(c, p.frame);
        auto gtk = property(c, p.gtkFrame);
        auto opac = property(c, p.opacity);
        auto strut = property(c, p.strut);
        auto strutPartial = property(c, p.strutPartial);
        auto tree = collect<xcb_query_tree_reply_t>(c, p.tree, xcb_query_tree_reply);
        std::optional<QRect> top;
        if (p.topLevel) {
            auto g = collect<xcb_get_geometry_reply_t>(c, p.topLevel->geometry, xcb_get_geometry_reply);
            auto frameUp = collect<xcb_query_tree_reply_t>(c, p.topLevel->frameTree, xcb_query_tree_reply);
            // A restarted manager frames its clients anew, and a client seen while no
            // manager held it was its own frame: walk up again once it moved.
            const auto known = topLevel.find(p.id);
            const bool held = known != topLevel.end() && g && tree && frameUp &&
                              tree->parent == known->second.parent && frameUp->parent == root;
            if (held) top = outer(*g.r);
            else topLevel.erase(p.id);
        }
        if (!attrs || !geo || !org) return std::nullopt;
        // A withdrawn or minimised client is unmapped by the window manager; its
        // frame's map state is what counts, but the hidden state says the same.
        const auto states = values32(state);
        if (contains(states, ewmh._NET_WM_STATE_HIDDEN)) return std::nullopt;
        if (attrs->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
        const auto desk = cardinal(desktopProp);
        if (desk && currentDesktop && *desk != 0xFFFFFFFFu && *desk != *currentDesktop)
            return std::nullopt;

        Seen seen;
        if (tree) seen.parent = tree->parent;
        seen.client = QRect(org->dst_x, org->dst_y, geo->width, geo->height);
        seen.px = seen.client;
        if (const auto e = values32(frame); e.size() >= 4) // left, right, top, bottom
            seen.px.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
        else {
            seen.noExtents = true;
            if (top) seen.px = *top;
        }
        if (const auto g = values32(gtk); g.size() >= 4) {
            // Shrink the client by its invisible shadows, keep the frame's decorations.
            const QRect& cl = seen.client;
            const QRect& fr = seen.px;
            seen.px = cl.adjusted(int(g[0]), int(g[2]), -int(g[1]), -int(g[3]))
                          .adjusted(fr.left() - cl.left(), fr.top() - cl.top(),
                                    fr.right() - cl.right(), fr.bottom() - cl.bottom());
        }
        const auto types = values32(type);
        seen.dock = contains(types, ewmh._NET_WM_WINDOW_TYPE_DOCK);
        seen.fullScreen = contains(states, ewmh._NET_WM_STATE_FULLSCREEN);
        seen.strut = values32(strutPartial);
        if (seen.strut.size() < 12) seen.strut = values32(strut);

        RawWindow& raw = seen.raw;
        raw.number = p.id;
        if (const auto v = cardinal(pid)) raw.ownerPid = static_cast<int32_t>(*v);
        raw.layer = layerOf(types, states);
        // Clients truncate opacity × 0xFFFFFFFF, so 0.1 arrives as 0.09999999998; six
        // decimals keep it at the limit it was meant to be.
        if (const auto v = cardinal(opac))
            raw.alpha = std::round(double(*v) / 4294967295.0 * 1e6) / 1e6;
        return seen;
    }

    // Frames of clients whose manager publishes no frame extents (i3): the client's
    // ancestor below the root, one batch of requests per level of the tree. Found
    // once per frame; later reads ask the cached frame's geometry with the rest, and
    // whether the client and its frame still hang where they did.
    void findTopLevels(std::vector<Seen>& list) {
        std::vector<std::pair<Seen*, xcb_window_t>> walking; // client, window reached
        for (Seen& s : list)
            if (s.noExtents && !topLevel.count(*s.raw.number)) walking.emplace_back(&s, *s.raw.number);
        std::vector<Seen*> found;
        for (const auto& [s, w] : walking) found.push_back(s);
        std::unordered_map<xcb_window_t, xcb_window_t> parents; // client: its parent
        for (int depth = 0; depth < 8 && !walking.empty(); ++depth) {
            std::vector<xcb_query_tree_cookie_t> asked;
            for (const auto& [s, w] : walking) asked.push_back(xcb_query_tree(c, w));
            std::vector<std::pair<Seen*, xcb_window_t>> next;
            for (size_t i = 0; i < walking.size(); ++i) {
                auto t = collect<xcb_query_tree_reply_t>(c, asked[i], xcb_query_tree_reply);
                if (!t) continue;
                const xcb_window_t client = *walking[i].first->raw.number;
                if (depth == 0) parents[client] = t->parent;
                if (t->parent == root || t->parent == XCB_NONE)
                    topLevel[client] = {parents[client], walking[i].second};
                else
                    next.emplace_back(walking[i].first, t->parent);
            }
            walking = std::move(next);
        }
        std::vector<std::pair<Seen*, xcb_get_geometry_cookie_t>> geometry;
        for (Seen* s : found)
            if (const auto t = topLevel.find(*s->raw.number); t != topLevel.end())
                geometry.emplace_back(s, xcb_get_geometry(c, t->second.top));
        for (auto& [s, cookie] : geometry)
            if (auto g = collect<xcb_get_geometry_reply_t>(c, cookie, xcb_get_geometry_reply))
                s->px = outer(*g.r);
    }

    // Without a stacking list (weston's X window manager publishes none) nothing says
    // which windows are ordinary: our overlays are raised again when a window the
    // manager stacks went above them. Windows that bypass the manager (menus,
    // tooltips, other overlays) may stay above.
    void raiseOverManaged(const std::vector<xcb_window_t>& children) {
        if (snowWindows.empty()) return;
        const xcb_window_t* kids = children.data();
        const int n = int(children.size());
        int lowest = n;
        for (int i = 0; i < n; ++i)
            if (isSnowWindow(kids[i])) {
                lowest = i;
                break;
            }
        std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_query_tree_cookie_t>> asked;
        for (int i = lowest + 1; i < n; ++i)
            if (!isSnowWindow(kids[i]))
                asked.emplace_back(xcb_get_window_attributes(c, kids[i]), xcb_query_tree(c, kids[i]));
        // A managed window: mapped, and not bypassing the manager or holding a client
        // (i3 makes its frames bypass itself).
        bool buried = false;
        for (auto [attrCookie, treeCookie] : asked) {
            auto a = collect<xcb_get_window_attributes_reply_t>(c, attrCookie,
                                                                xcb_get_window_attributes_reply);
            auto t = collect<xcb_query_tree_reply_t>(c, treeCookie, xcb_query_tree_reply);
            if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            buried = buried || !a->override_redirect || (t && xcb_query_tree_children_length(t.r) > 0);
        }
        if (!buried) return;
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        for (xcb_window_t w : snowWindows)
            xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(c);
    }

    bool isSnowWindow(xcb_window_t w) const {
        return std::find(snowWindows.begin(), snowWindows.end(), w) != snowWindows.end();
    }

    // Whether the snow lies on this window: an ordinary one of another program, or one
    // kept below or a desktop (the snow then lies above all of those). Panels, menus,
    // tooltips, notifications, windows kept above and our own dialogs stay above it.
    bool ours(const Seen& s) const { return s.raw.ownerPid && *s.raw.ownerPid == snowOwner; }
    bool underSnow(const Seen& s) const {
        if (s.loose || s.managersOwn || !s.raw.layer) return false;
        const int l = *s.raw.layer;
        if (l < layer::normal) return true;
        return l == layer::normal && !ours(s);
    }

    // The anchor raised to the manager's own windows above it that are title bars of
    // ordinary windows: i3 draws a tabbed or stacked container's bars in windows of its
    // own, stacked above the frames below them. Such a bar lies on a window's top edge
    // (or on another bar) within its width; the manager's other windows (its menus)
    // stay above the snow.
    size_t aboveOwnContainers(const std::vector<xcb_window_t>& children, size_t anchor,
                              const std::vector<Seen>& listed, const std::vector<int>& stacking) const {
        std::vector<QRect> under;
        for (size_t i = 0; i < listed.size(); ++i)
            if (stacking[i] >= 0 && underSnow(listed[i])) under.push_back(listed[i].px);
        std::vector<std::pair<size_t, xcb_get_geometry_cookie_t>> asked;
        for (size_t i = anchor + 1; i < children.size(); ++i)
            if (std::find(managersOwn.begin(), managersOwn.end(), children[i]) != managersOwn.end())
                asked.emplace_back(i, xcb_get_geometry(c, children[i]));
        std::vector<std::pair<size_t, QRect>> bars;
        for (const auto& [i, cookie] : asked)
            if (auto g = collect<xcb_get_geometry_reply_t>(c, cookie, xcb_get_geometry_reply))
                bars.emplace_back(i, outer(*g.r));
        auto onTop = [](const QRect& bar, const QRect& w) {
            return std::abs(bar.bottom() + 1 - w.top()) <= 2 && bar.left() >= w.left() - 2 &&
                   bar.right() <= w.right() + 2 && bar.height() <= w.height();
        };
        size_t out = anchor;
        for (bool grew = true; grew;) {
            grew = false;
            for (auto it = bars.begin(); it != bars.end();) {
                if (std::any_of(under.begin(), under.end(), [&](const QRect& w) { return onTop(it->second, w); })) {
                    out = std::max(out, it->first);
                    under.push_back(it->second.united(QRect(it->second.left(), it->second.top(), it->second.width(), 1)));
                    it = bars.erase(it);
                    grew = true;
                } else {
                    ++it;
                }
            }
        }
        return out;
    }

    // Puts our overlays one step above `anchor` (a root child, the frame of the
    // topmost window the snow lies on), or at the very bottom where there is none,
    // by a sibling restack; nothing is sent while they are there already. Every
    // other window above the anchor stays above the snow.
    void placeOverlays(const std::vector<xcb_window_t>& children, std::optional<size_t> anchor) {
        if (snowWindows.empty()) return;
        std::vector<xcb_window_t> present;
        for (xcb_window_t w : snowWindows)
            if (std::find(children.begin(), children.end(), w) != children.end()) present.push_back(w);
        if (present.empty()) return;
        // In place: the windows right above the anchor are all ours.
        size_t next = anchor ? *anchor + 1 : 0;
        size_t ours = 0;
        while (next < children.size() && isSnowWindow(children[next])) ++next, ++ours;
        if (ours == present.size()) return;
        xcb_window_t below = anchor ? children[*anchor] : XCB_NONE;
        for (xcb_window_t w : present) {
            if (below == XCB_NONE) {
                const uint32_t bottom = XCB_STACK_MODE_BELOW;
                xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
            } else {
                const uint32_t values[] = {below, XCB_STACK_MODE_ABOVE};
                xcb_configure_window(c, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                     values);
            }
            below = w;
        }
        xcb_flush(c);
    }

    // Docks the window manager does not list as clients (i3 lists no i3bar), looked
    // for among the root's children and their children when those change.
    void findLooseDocks(std::vector<xcb_window_t> children, const std::vector<uint32_t>& clients) {
        std::sort(children.begin(), children.end()); // a restack is no new window
        if (children == rootChildren) return;
        rootChildren = children;
        looseDocks.clear();
        auto unlisted = [&](xcb_window_t w) {
            return std::find(clients.begin(), clients.end(), w) == clients.end() &&
                   !isSnowWindow(w);
        };
        std::vector<xcb_window_t> candidates;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (xcb_window_t w : children)
            if (unlisted(w)) {
                candidates.push_back(w);
                trees.push_back(xcb_query_tree(c, w));
            }
        for (auto cookie : trees)
            if (auto t = collect<xcb_query_tree_reply_t>(c, cookie, xcb_query_tree_reply)) {
                const xcb_window_t* k = xcb_query_tree_children(t.r);
                for (int i = 0; i < xcb_query_tree_children_length(t.r); ++i)
                    if (unlisted(k[i])) candidates.push_back(k[i]);
            }
        std::vector<xcb_get_property_cookie_t> types;
        for (xcb_window_t w : candidates)
            types.push_back(xcb_get_property(c, 0, w, ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 0, 16));
        auto checkCookie = xcb_ewmh_get_supporting_wm_check(&ewmh, root);
        for (size_t i = 0; i < candidates.size(); ++i)
            if (contains(values32(property(c, types[i])), ewmh._NET_WM_WINDOW_TYPE_DOCK))
                looseDocks.push_back(candidates[i]);
        // The manager's own windows: made by the connection that made its check window.
        managersOwn.clear();
        const auto check = cardinal(property(c, checkCookie));
        if (!check || *check == XCB_NONE) return;
        for (xcb_window_t w : children)
            if (w != *check && (w & ~idMask) == (*check & ~idMask) && unlisted(w) &&
                std::find(looseDocks.begin(), looseDocks.end(), w) == looseDocks.end())
                managersOwn.push_back(w);
    }

    // The manager's own windows on screen now, as panels where they lie along a
    // screen edge as one; frames are left out: top-levels of the clients on screen,
    // and windows holding a listed client (a shaded one's title bar).
    void addManagersPanels(std::vector<Seen>& list, const std::vector<int>& stacking,
                           const std::vector<xcb_window_t>& children,
                           const std::vector<uint32_t>& clients, QSize rootSize,
                           const std::vector<ScreenMapping>& screens) const {
        if (managersOwn.empty()) return;
        std::vector<xcb_window_t> frames;
        for (int i : stacking)
            if (i >= 0) frames.push_back(children[size_t(i)]);
        std::vector<QRectF> edges;
        for (const ScreenMapping& m : screens)
            edges.emplace_back(m.native);
        if (edges.empty()) edges.emplace_back(QPointF(), QSizeF(rootSize));
        std::vector<std::pair<
            xcb_window_t, std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>>>
            asked;
        for (xcb_window_t w : managersOwn)
            if (std::find(frames.begin(), frames.end(), w) == frames.end())
                asked.push_back({w, {xcb_get_window_attributes(c, w), xcb_get_geometry(c, w)}});
        std::vector<std::tuple<xcb_window_t, QRect, xcb_query_tree_cookie_t>> bars;
        for (const auto& [w, cookies] : asked) {
            auto a = collect<xcb_get_window_attributes_reply_t>(c, cookies.first,
                                                                xcb_get_window_attributes_reply);
            auto g = collect<xcb_get_geometry_reply_t>(c, cookies.second, xcb_get_geometry_reply);
            if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE ||
                a->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                continue;
            const QRect px = outer(*g.r);
            if (alongScreenEdge(QRectF(px), edges)) bars.emplace_back(w, px, xcb_query_tree(c, w));
        }
        for (const auto& [w, px, treeCookie] : bars) {
            auto t = collect<xcb_query_tree_reply_t>(c, treeCookie, xcb_query_tree_reply);
            if (!t) continue;
            const xcb_window_t* k = xcb_query_tree_children(t.r);
            const int n = xcb_query_tree_children_length(t.r);
            if (std::any_of(k, k + n, [&](xcb_window_t child) {
                    return std::find(clients.begin(), clients.end(), child) != clients.end();
                }))
                continue;
            Seen s;
            s.raw.number = w;
            s.raw.layer = layer::dock;
            s.px = s.client = px;
            s.dock = true;
            s.loose = true;
            s.managersOwn = true;
            list.insert(list.begin(), std::move(s));
        }
    }

    // Each window's place in the X server's stacking: its top-level window's index
    // among the root's children (bottom to top), -1 where none was found. Walks up
    // from the parents the read brought, one batch of requests per further level.
    std::vector<int> stackingOf(const std::vector<Seen>& list,
                                const std::vector<xcb_window_t>& children) const {
        std::unordered_map<xcb_window_t, int> at;
        for (size_t i = 0; i < children.size(); ++i)
            at[children[i]] = int(i);
        std::vector<int> out(list.size(), -1);
        std::vector<std::pair<size_t, xcb_window_t>> walking; // entry, ancestor reached
        for (size_t i = 0; i < list.size(); ++i) {
            const xcb_window_t parent = list[i].parent;
            if (const auto f = at.find(*list[i].raw.number); f != at.end())
                out[i] = f->second;
            else if (const auto p = at.find(parent); p != at.end())
                out[i] = p->second;
            else if (parent != XCB_NONE && parent != root)
                walking.emplace_back(i, parent);
        }
        for (int depth = 0; depth < 8 && !walking.empty(); ++depth) {
            std::vector<xcb_query_tree_cookie_t> asked;
            for (const auto& [i, w] : walking)
                asked.push_back(xcb_query_tree(c, w));
            std::vector<std::pair<size_t, xcb_window_t>> next;
            for (size_t k = 0; k < walking.size(); ++k) {
                auto t = collect<xcb_query_tree_reply_t>(c, asked[k], xcb_query_tree_reply);
                if (!t || t->parent == XCB_NONE || t->parent == root) continue;
                if (const auto f = at.find(t->parent); f != at.end())
                    out[walking[k].first] = f->second;
                else
                    next.emplace_back(walking[k].first, t->parent);
            }
            walking = std::move(next);
        }
        return out;
    }

    // Panels, their reserved edges and the uncovered full-screen windows, in the
    // units of the screens.
    DesktopState desktopOf(const std::vector<Seen>& list, QSize rootSize,
                           const std::vector<ScreenMapping>& screens, std::optional<QRect> workArea) const {
        DesktopState out;
        std::vector<StackedWindow> stack;
        for (const Seen& s : list) {
            const QRectF f = toScreenUnits(s.px, screens);
            if (s.dock) out.panels.push_back(f);
            // It reserves its edge by being there: it sets no strut.
            if (s.managersOwn) out.reserved.push_back(f);
            for (const QRect& r : strutRects(s.strut, rootSize))
                out.reserved.push_back(toScreenUnits(r, screens));
            const int l = *s.raw.layer;
            const bool fronts = l == layer::normal || l == layer::above || l == layer::splash;
            stack.push_back({f, s.fullScreen, fronts && f.width() >= 20 && f.height() >= 20});
        }
        out.fullScreen = frontFullScreen(stack);
        // No panel window, yet the work area is smaller than the screen: the compositor
        // draws the panels itself (the Cinnamon shell); they are the edges it keeps.
        if (out.panels.empty() && workArea && !workArea->isEmpty()) {
            const QRect root(QPoint(), rootSize);
            const QRect w = workArea->intersected(root);
            const QRect strips[] = {QRect(0, 0, root.width(), w.top()),
                                    QRect(0, w.bottom() + 1, root.width(), root.bottom() - w.bottom()),
                                    QRect(0, 0, w.left(), root.height()),
                                    QRect(w.right() + 1, 0, root.right() - w.right(), root.height())};
            for (const QRect& r : strips)
                if (!r.isEmpty()) {
                    out.panels.push_back(toScreenUnits(r, screens));
                    out.reserved.push_back(toScreenUnits(r, screens));
                }
        }
        return out;
    }

    // Owners of windows without _NET_WM_PID, from the X resource extension.
    void fillPids(std::vector<RawWindow>& list) const {
        if (!hasRes) return;
        std::vector<std::pair<RawWindow*, xcb_res_query_client_ids_cookie_t>> asked;
        for (RawWindow& w : list) {
            if (w.ownerPid) continue;
            xcb_res_client_id_spec_t query{*w.number, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            asked.emplace_back(&w, xcb_res_query_client_ids(c, 1, &query));
        }
        for (auto& [w, cookie] : asked) {
            auto r = collect<xcb_res_query_client_ids_reply_t>(c, cookie,
                                                              xcb_res_query_client_ids_reply);
            if (!r) continue;
            for (auto it = xcb_res_query_client_ids_ids_iterator(r.r); it.rem;
                 xcb_res_client_id_value_next(&it)) {
                const auto& [clientId, valueLength] = *it.data;
                if (!(clientId.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
                if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
                w->ownerPid = static_cast<int32_t>(*xcb_res_client_id_value_value(it.data));
            }
        }
    }
};

X11WindowSource::X11WindowSource(const char* display) : d_(std::make_unique<Impl>()) {
    Impl& d = *d_;
    d.c = xcb_connect(display, &d.screenNumber);
    if (xcb_connection_has_error(d.c)) return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(d.c));
    for (int i = 0; i < d.screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return;
    d.root = it.data->root;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(d.c, &d.ewmh);
    d.ewmhReady = xcb_ewmh_init_atoms_replies(&d.ewmh, cookies, nullptr) != 0;
    d.idMask = xcb_get_setup(d.c)->resource_id_mask;
    d.gtkFrameExtents = d.intern("_GTK_FRAME_EXTENTS");
    d.opacity = d.intern("_NET_WM_WINDOW_OPACITY");
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(d.c, &xcb_res_id);
    if (res && res->present) {
        auto v = collect<xcb_res_query_version_reply_t>(d.c, xcb_res_query_version(d.c, 1, 2),
                                                        xcb_res_query_version_reply);
        d.hasRes = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
    }
}

X11WindowSource::~X11WindowSource() {
    watcher_.reset();
    if (d_->ewmhReady) xcb_ewmh_connection_wipe(&d_->ewmh);
    if (d_->c) xcb_disconnect(d_->c);
}

bool X11WindowSource::isConnected() const {
    return d_->c && !xcb_connection_has_error(d_->c) && d_->root != XCB_NONE && d_->ewmhReady;
}

std::optional<std::vector<RawWindow>> X11WindowSource::readWindows() {
    if (!isConnected()) return std::nullopt;
    Impl& d = *d_;
    auto stackCookie = xcb_ewmh_get_client_list_stacking(&d.ewmh, d.screenNumber);
    auto deskCookie = xcb_ewmh_get_current_desktop(&d.ewmh, d.screenNumber);
    auto workCookie = xcb_get_property(d.c, 0, d.root, d.ewmh._NET_WORKAREA, XCB_ATOM_CARDINAL, 0, 4 * 32);
    auto rootCookie = xcb_get_geometry(d.c, d.root);
    auto treeCookie = xcb_query_tree(d.c, d.root);
    auto stack = property(d.c, stackCookie);
    const auto current = cardinal(property(d.c, deskCookie));
    std::optional<QRect> workArea; // of the current desktop
    if (const auto wa = values32(property(d.c, workCookie)); !wa.empty()) {
        const size_t at = 4 * size_t(current.value_or(0));
        if (at + 4 <= wa.size()) workArea = QRect(int(wa[at]), int(wa[at + 1]), int(wa[at + 2]), int(wa[at + 3]));
    }
    auto rootGeo = collect<xcb_get_geometry_reply_t>(d.c, rootCookie, xcb_get_geometry_reply);
    auto tree = collect<xcb_query_tree_reply_t>(d.c, treeCookie, xcb_query_tree_reply);
    std::vector<xcb_window_t> children; // bottom to top
    if (tree) {
        const xcb_window_t* k = xcb_query_tree_children(tree.r);
        children.assign(k, k + xcb_query_tree_children_length(tree.r));
    }
    if (!stack || stack->type != XCB_ATOM_WINDOW || !rootGeo) {
        d.raiseOverManaged(children);
        readQueuedEvents();
        return std::nullopt;
    }
    const auto clients = values32(stack);
    d.findLooseDocks(children, clients);

    std::vector<Pending> pending;
    pending.reserve(clients.size() + d.looseDocks.size());
    for (xcb_window_t w : d.looseDocks) pending.push_back(d.ask(w));
    for (auto w = clients.rbegin(); w != clients.rend(); ++w) pending.push_back(d.ask(*w));
    std::vector<Seen> seen;
    seen.reserve(pending.size());
    for (size_t i = 0; i < pending.size(); ++i)
        if (auto s = d.answer(pending[i], current)) {
            s->loose = i < d.looseDocks.size();
            seen.push_back(std::move(*s));
        }
    d.findTopLevels(seen);
    {
        // Some managers keep _NET_CLIENT_LIST_STACKING in an order of their own (fluxbox
        // lists its clients as they came and leaves the list so when one is raised or
        // goes full screen); the server's stacking of their frames is what shows.
        const auto loose =
            std::stable_partition(seen.begin(), seen.end(), [](const Seen& s) { return s.loose; });
        std::vector<Seen> listed(std::make_move_iterator(loose),
                                 std::make_move_iterator(seen.end()));
        seen.erase(loose, seen.end());
        const std::vector<int> stacking = d.stackingOf(listed, children);
        // The stacking among the root's children is that of the frames: the snow goes
        // right above the frame of the topmost window it lies on.
        std::optional<size_t> anchor;
        for (size_t i = 0; i < listed.size(); ++i)
            if (stacking[i] >= 0 && d.underSnow(listed[i]) && (!anchor || size_t(stacking[i]) > *anchor))
                anchor = size_t(stacking[i]);
        if (anchor) anchor = d.aboveOwnContainers(children, *anchor, listed, stacking);
        d.placeOverlays(children, anchor);
        d.aboveSnow.clear();
        for (size_t i = 0; i < listed.size(); ++i)
            // Wherever the manager stacked them: KWin draws the snow above every managed
            // window whatever the stacking, and may stack a notification below the
            // ordinary windows; a manager may put our dialog below them.
            if (!listed[i].dock && stacking[i] >= 0 && !d.underSnow(listed[i]) && listed[i].raw.layer &&
                *listed[i].raw.layer >= layer::normal)
                d.aboveSnow.push_back(toScreenUnits(listed[i].px, screens_));
        for (size_t i : frontFirstByStacking(stacking))
            seen.push_back(std::move(listed[i]));
        d.addManagersPanels(seen, stacking, children, clients,
                            QSize(rootGeo->width, rootGeo->height), screens_);
    }
    for (auto it = d.topLevel.begin(); it != d.topLevel.end();)
        it = std::find(clients.begin(), clients.end(), it->first) == clients.end()
                 ? d.topLevel.erase(it)
                 : std::next(it);
    std::vector<RawWindow> out;
    out.reserve(seen.size());
    for (Seen& s : seen) {
        s.raw.bounds = toScreenUnits(s.px, screens_);
        if (!s.loose) out.push_back(s.raw);
    }
    d.fillPids(out);
    d.desktop = d.desktopOf(seen, QSize(rootGeo->width, rootGeo->height), screens_, workArea);
    if (!d.snowWindows.empty()) d.desktop.aboveSnow = d.aboveSnow;
    if (watcher_) watcher_->watchClients(clients);
    readQueuedEvents();
    return out;
}

DesktopState X11WindowSource::desktop() const { return d_->desktop; }

void X11WindowSource::setSnowWindows(std::vector<uint32_t> windows, int32_t ownerPid) {
    d_->snowWindows = std::move(windows);
    d_->snowOwner = ownerPid;
}

bool X11WindowSource::leftButtonDown() {
    if (!isConnected()) return false;
    Impl& d = *d_;
    // Every scene polls each frame; one answer serves all scenes of that frame.
    const double now = monotonicNow();
    if (d.buttonAt >= 0 && now - d.buttonAt < 0.005) return d.button;
    auto r = collect<xcb_query_pointer_reply_t>(d.c, xcb_query_pointer(d.c, d.root),
                                                xcb_query_pointer_reply);
    d.buttonAt = now;
    d.button = r && (r->mask & XCB_BUTTON_MASK_1);
    readQueuedEvents();
    return d.button;
}

bool X11WindowSource::compositorRunning() {
    if (!isConnected()) return false;
    Impl& d = *d_;
    auto owner = collect<xcb_get_selection_owner_reply_t>(
        d.c, xcb_ewmh_get_wm_cm_owner(&d.ewmh, d.screenNumber), xcb_get_selection_owner_reply);
    readQueuedEvents();
    return owner && owner->owner != XCB_NONE;
}

void X11WindowSource::setOnChange(std::function<void()> onChange) {
    watcher_.reset();
    if (!onChange || !isConnected()) return;
    watcher_ = std::make_unique<X11ChangeWatcher>(d_->c, d_->root, std::move(onChange));
}

void X11WindowSource::readQueuedEvents() {
    if (watcher_) watcher_->readQueued();
}

} // namespace snihoviia
