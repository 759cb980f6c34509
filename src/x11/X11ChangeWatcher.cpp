/*
 * Selects events on the root and on the listed clients over a connection the caller owns, and
 * reports relevant ones through a single callback. Events come in by two ways, readSocket() when
 * the descriptor has data and readQueued() for those already taken in, and both pass them to
 * note(). That filters them and starts a zero-interval timer, so the callback runs later from the
 * event loop and not in the middle of reading. watchClients() keeps the set of selected clients in
 * step with the caller's list.
 */
#include "X11ChangeWatcher.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace snihoviia {

namespace {

// Sends all requests before reading replies, for one round trip in all. Names that do not exist on
// the server are left out rather than created, so the result can be shorter than the list.
std::vector<xcb_atom_t> atoms(xcb_connection_t* c, std::initializer_list<const char*> names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const char* n : names) cookies.push_back(xcb_intern_atom(c, 1, uint16_t(std::strlen(n)), n));
    std::vector<xcb_atom_t> out;
    for (auto k : cookies) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, k, nullptr);
        if (r && r->atom != XCB_NONE) out.push_back(r->atom);
        std::free(r);
    }
    return out;
}

bool has(const std::vector<xcb_atom_t>& v, xcb_atom_t a) {
    return std::find(v.begin(), v.end(), a) != v.end();
}

// Property changes, plus the client's own moves, resizes, maps and destruction.
constexpr uint32_t clientMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

} // namespace

X11ChangeWatcher::X11ChangeWatcher(xcb_connection_t* c, xcb_window_t root,
                                   std::function<void()> onChange)
    : c_(c), root_(root), onChange_(std::move(onChange)) {
    rootAtoms_ = atoms(c_, {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW",
                            "_NET_CURRENT_DESKTOP", "_NET_WORKAREA"});
    clientAtoms_ = atoms(c_, {"_NET_WM_STATE", "_NET_WM_DESKTOP", "_NET_WM_WINDOW_TYPE",
                              "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS", "_NET_WM_WINDOW_OPACITY",
                              "_NET_WM_STRUT", "_NET_WM_STRUT_PARTIAL", "_NET_WM_PID"});
    // Selecting on the root adds to what other clients selected there; only the
    // redirect masks are anyone's alone.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    soon_.setSingleShot(true);
    // Zero fires on the next pass of the event loop, after the current read has finished.
    soon_.setInterval(0);
    connect(&soon_, &QTimer::timeout, this, [this] { onChange_(); });
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11ChangeWatcher::readSocket);
}

X11ChangeWatcher::~X11ChangeWatcher() {
    notifier_.reset();
    // The connection outlives this object, so the event masks are cleared instead of
    // disconnecting; on a broken connection there is nothing left to clear.
    if (xcb_connection_has_error(c_)) return;
    const uint32_t none = 0;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &none);
    for (uint32_t w : clients_) xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c_);
}

void X11ChangeWatcher::watchClients(const std::vector<uint32_t>& clients) {
    const uint32_t none = 0;
    // The set drops duplicates. Only differences are sent: going from clients 1, 2 to 2, 3 clears
    // 1, selects on 3 and leaves 2 alone.
    std::unordered_set<uint32_t> now(clients.begin(), clients.end());
    bool sent = false;
    for (uint32_t w : clients_)
        if (!now.count(w)) {
            xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &none);
            sent = true;
        }
    for (uint32_t w : now)
        if (!clients_.count(w)) {
            // A window gone meanwhile answers with an error, which is dropped unseen.
            xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &clientMask);
            sent = true;
        }
    clients_ = std::move(now);
    if (sent) xcb_flush(c_);
}

void X11ChangeWatcher::note(const xcb_generic_event_t* e) {
    bool changed = false;
    switch (e->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        // The same atom can matter on one kind of window and not the other, so the window picks
        // the list.
        changed = has(p->window == root_ ? rootAtoms_ : clientAtoms_, p->atom);
        break;
    }
    case XCB_CONFIGURE_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_REPARENT_NOTIFY:
        changed = true;
        break;
    default: // errors of requests whose replies nobody waits for, and the rest
        break;
    }
    // An already pending timer is not restarted, so steady events cannot keep putting the callback
    // off.
    if (changed && !soon_.isActive()) soon_.start();
}

void X11ChangeWatcher::readQueued() {
    // Takes only what is already in memory and never reads the socket, unlike the loop in
    // readSocket().
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) {
        note(e);
        std::free(e);
    }
}

void X11ChangeWatcher::readSocket() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        note(e);
        std::free(e);
    }
    // A closed socket stays readable, so the notifier would otherwise fire without end.
    if (xcb_connection_has_error(c_)) notifier_->setEnabled(false); // the display went away
}

} // namespace snihoviia
