#include "X11WindowSource.h"

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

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
    xcb_get_property_cookie_t pid, type, state, desktop, frame, gtkFrame, opacity;
};

} // namespace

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

    xcb_atom_t intern(const char* name) {
        auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
        auto r = collect<xcb_intern_atom_reply_t>(c, cookie, xcb_intern_atom_reply);
        return r ? r->atom : XCB_NONE;
    }

    // Layer 0 for normal, dialog and utility windows not kept above or below.
    int layerOf(const std::vector<uint32_t>& types, const std::vector<uint32_t>& states) const {
        if (contains(states, ewmh._NET_WM_STATE_ABOVE)) return 3;
        if (contains(states, ewmh._NET_WM_STATE_BELOW)) return -1;
        const xcb_ewmh_connection_t& e = ewmh;
        for (uint32_t t : types) {
            if (t == e._NET_WM_WINDOW_TYPE_NORMAL || t == e._NET_WM_WINDOW_TYPE_DIALOG ||
                t == e._NET_WM_WINDOW_TYPE_UTILITY || t == e._NET_WM_WINDOW_TYPE_TOOLBAR)
                return 0;
            if (t == e._NET_WM_WINDOW_TYPE_DESKTOP) return -2;
            if (t == e._NET_WM_WINDOW_TYPE_DOCK) return 20;
            if (t == e._NET_WM_WINDOW_TYPE_MENU || t == e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU ||
                t == e._NET_WM_WINDOW_TYPE_POPUP_MENU || t == e._NET_WM_WINDOW_TYPE_COMBO)
                return 24;
            if (t == e._NET_WM_WINDOW_TYPE_TOOLTIP || t == e._NET_WM_WINDOW_TYPE_DND) return 25;
            if (t == e._NET_WM_WINDOW_TYPE_NOTIFICATION) return 23;
            if (t == e._NET_WM_WINDOW_TYPE_SPLASH) return 2;
        }
        return 0; // no known type: a normal window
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
        return p;
    }

    // The entry for one window, or nothing when it is not on screen now (vanished,
    // unmapped, minimised, on another desktop).
    std::optional<RawWindow> answer(const Pending& p, std::optional<uint32_t> currentDesktop,
                                    const std::vector<ScreenMapping>& screens) const {
        auto attrs = collect<xcb_get_window_attributes_reply_t>(c, p.attrs,
                                                                xcb_get_window_attributes_reply);
        auto geo = collect<xcb_get_geometry_reply_t>(c, p.geometry, xcb_get_geometry_reply);
        auto org = collect<xcb_translate_coordinates_reply_t>(c, p.origin,
                                                              xcb_translate_coordinates_reply);
        auto pid = property(c, p.pid);
        auto type = property(c, p.type);
        auto state = property(c, p.state);
        auto desktop = property(c, p.desktop);
        auto frame = property(c, p.frame);
        auto gtk = property(c, p.gtkFrame);
        auto opac = property(c, p.opacity);
        if (!attrs || !geo || !org) return std::nullopt;
        // A withdrawn or minimised client is unmapped by the window manager; its
        // frame's map state is what counts, but the hidden state says the same.
        const auto states = values32(state);
        if (contains(states, ewmh._NET_WM_STATE_HIDDEN)) return std::nullopt;
        if (attrs->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
        const auto desk = cardinal(desktop);
        if (desk && currentDesktop && *desk != 0xFFFFFFFFu && *desk != *currentDesktop)
            return std::nullopt;

        QRect r(org->dst_x, org->dst_y, geo->width, geo->height);
        if (const auto e = values32(frame); e.size() >= 4) // left, right, top, bottom
            r.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
        if (const auto g = values32(gtk); g.size() >= 4)
            r.adjust(int(g[0]), int(g[2]), -int(g[1]), -int(g[3]));

        RawWindow raw;
        raw.number = p.id;
        if (const auto v = cardinal(pid)) raw.ownerPid = static_cast<int32_t>(*v);
        raw.layer = layerOf(values32(type), states);
        raw.bounds = toScreenUnits(r, screens);
        // Clients truncate opacity × 0xFFFFFFFF, so 0.1 arrives as 0.09999999998; six
        // decimals keep it at the limit it was meant to be.
        if (const auto v = cardinal(opac))
            raw.alpha = std::round(double(*v) / 4294967295.0 * 1e6) / 1e6;
        return raw;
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
                if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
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
    auto stack = property(d.c, stackCookie);
    const auto current = cardinal(property(d.c, deskCookie));
    if (!stack || stack->type != XCB_ATOM_WINDOW) return std::nullopt;
    const auto clients = values32(stack);

    std::vector<Pending> pending;
    pending.reserve(clients.size());
    for (auto w = clients.rbegin(); w != clients.rend(); ++w) pending.push_back(d.ask(*w));
    std::vector<RawWindow> out;
    out.reserve(pending.size());
    for (const Pending& p : pending)
        if (auto raw = d.answer(p, current, screens_)) out.push_back(*raw);
    d.fillPids(out);
    return out;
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
    return d.button;
}

bool X11WindowSource::compositorRunning() {
    if (!isConnected()) return false;
    Impl& d = *d_;
    auto owner = collect<xcb_get_selection_owner_reply_t>(
        d.c, xcb_ewmh_get_wm_cm_owner(&d.ewmh, d.screenNumber), xcb_get_selection_owner_reply);
    return owner && owner->owner != XCB_NONE;
}

} // namespace snihoviia
