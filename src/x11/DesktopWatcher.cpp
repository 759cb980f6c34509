/*
 * Opens a private X connection and turns root window property changes and compositor selection
 * changes into Qt signals. The constructor selects the events and hands the connection's socket to
 * a notifier, which calls readEvents() whenever there is something to read. That method drains the
 * queue into flags first and emits afterwards, so a burst gives each signal at most once. If the
 * connection fails, the object stays without a notifier and emits nothing.
 */
#include "DesktopWatcher.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace snihoviia {

struct DesktopWatcher::Impl {
    xcb_connection_t* c = nullptr;
    xcb_atom_t current = XCB_NONE;
    xcb_atom_t clients = XCB_NONE;
    uint8_t selectionNotify = 0; // XFixes' event code; 0 without XFixes
};

namespace {

// Creates the atom if it does not exist yet, so a property or selection can be watched before
// anyone has used its name. Waits for the reply; a failed request gives XCB_NONE.
xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    auto cookie = xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str());
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

} // namespace

DesktopWatcher::DesktopWatcher(const char* display) : d_(std::make_unique<Impl>()) {
    int screenNumber = 0;
    d_->c = xcb_connect(display, &screenNumber);
    // xcb_connect() returns an object even on failure, so the error is asked for separately and
    // the destructor still has something to disconnect.
    if (xcb_connection_has_error(d_->c)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d_->c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return;
    const xcb_window_t root = it.data->root;
    d_->current = atom(d_->c, "_NET_CURRENT_DESKTOP");
    d_->clients = atom(d_->c, "_NET_CLIENT_LIST");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(d_->c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(d_->c, &xcb_xfixes_id);
    if (ext && ext->present) {
        // XFixes requires a client to negotiate the version before its other requests; the reply
        // itself is not needed.
        std::free(xcb_xfixes_query_version_reply(d_->c, xcb_xfixes_query_version(d_->c, 5, 0), nullptr));
        const xcb_atom_t cm = atom(d_->c, "_NET_WM_CM_S" + std::to_string(screenNumber));
        xcb_xfixes_select_selection_input(d_->c, root, cm,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // The server assigns extension event codes at run time, so the code is computed from the
        // extension's base.
        d_->selectionNotify = uint8_t(ext->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    }
    xcb_flush(d_->c);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d_->c),
                                                  QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &DesktopWatcher::readEvents);
}

DesktopWatcher::~DesktopWatcher() {
    // The notifier goes first, because disconnecting closes the descriptor it watches.
    notifier_.reset();
    if (d_->c) xcb_disconnect(d_->c);
}

bool DesktopWatcher::isConnected() const { return d_->c && !xcb_connection_has_error(d_->c); }

bool DesktopWatcher::watchesCompositor() const { return isConnected() && d_->selectionNotify != 0; }

void DesktopWatcher::readEvents() {
    bool desktop = false, compositor = false, tookOver = false, clients = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(d_->c)) {
        // The top bit only marks events sent by another client with SendEvent.
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const xcb_atom_t a = reinterpret_cast<xcb_property_notify_event_t*>(e)->atom;
            desktop = desktop || a == d_->current;
            clients = clients || a == d_->clients;
        }
        // Errors arrive here with type 0, so without the first test they would pass for selection
        // events when XFixes is absent.
        if (d_->selectionNotify && type == d_->selectionNotify) {
            compositor = true;
            const auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
            // A selection given up also arrives as a new owner, XCB_NONE, which counts as a change
            // but not as a takeover.
            tookOver = tookOver || (n->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                                    n->owner != XCB_NONE);
        }
        std::free(e);
    }
    // A null event means either an empty queue or a broken connection. A dead socket stays
    // readable, so the notifier would keep firing.
    if (xcb_connection_has_error(d_->c)) notifier_->setEnabled(false); // the display went away
    if (desktop) emit desktopChanged();
    // New windows first, so that a compositor just come shows those.
    if (tookOver) emit compositorTookOver();
    if (compositor) emit compositorChanged();
    if (clients) emit clientsChanged();
}

} // namespace snihoviia
