/*
 * Watches one property of the X root window and turns its changes into a Qt signal. The
 * constructor connects, finds the screen, looks up the atom and selects property events; if the
 * connection or the screen is not to be had, it stops early and leaves notifier_ null. After that
 * the socket notifier wakes readEvents whenever the server has sent something.
 */
#include "DesktopWatcher.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace snihoviia {

struct DesktopWatcher::Impl {
    xcb_connection_t* c = nullptr;
    xcb_atom_t current = XCB_NONE;
};

DesktopWatcher::DesktopWatcher(const char* display) : d_(std::make_unique<Impl>()) {
    int screenNumber = 0;
    d_->c = xcb_connect(display, &screenNumber);
    // xcb_connect gives an object even when it fails, so c is kept and the destructor disconnects
    // it in either case.
    if (xcb_connection_has_error(d_->c)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d_->c));
    // Steps to the screen the display string named: ":0.1" sets screenNumber to 1, which is one
    // step.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return;
    const char name[] = "_NET_CURRENT_DESKTOP";
    auto cookie = xcb_intern_atom(d_->c, 0, sizeof name - 1, name);
    if (auto* r = xcb_intern_atom_reply(d_->c, cookie, nullptr)) {
        d_->current = r->atom;
        std::free(r);
    }
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(d_->c, it.data->root, XCB_CW_EVENT_MASK, &mask);
    // Requests wait in xcb's buffer; without the flush the server might not learn of the event
    // mask.
    xcb_flush(d_->c);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d_->c),
                                                  QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &DesktopWatcher::readEvents);
}

DesktopWatcher::~DesktopWatcher() {
    // The notifier goes first, because it watches a descriptor that xcb_disconnect closes.
    notifier_.reset();
    if (d_->c) xcb_disconnect(d_->c);
}

bool DesktopWatcher::isConnected() const { return d_->c && !xcb_connection_has_error(d_->c); }

void DesktopWatcher::readEvents() {
    bool changed = false;
    // One wake-up can stand for several events, so the queue is emptied; several changes in one
    // batch give one signal.
    while (xcb_generic_event_t* e = xcb_poll_for_event(d_->c)) {
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == d_->current)
            changed = true;
        std::free(e);
    }
    // The socket of a broken connection stays readable, and the notifier would fire without end.
    if (xcb_connection_has_error(d_->c)) notifier_->setEnabled(false); // the display went away
    if (changed) emit desktopChanged();
}

} // namespace snihoviia
