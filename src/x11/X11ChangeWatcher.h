#pragma once

#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class QSocketNotifier;

namespace snihoviia {

// Events that change what the window list would read, on the window source's own
// connection: the root window's stacking order, active window, current desktop and
// work area, maps, unmaps and moves of the top-level windows (the managers' frames),
// and the states, types, extents and opacity of the listed clients. A burst of them
// (a window dragged) makes one call, once the queue is read empty. Main thread only.
class X11ChangeWatcher : public QObject {
public:
    X11ChangeWatcher(xcb_connection_t* c, xcb_window_t root, std::function<void()> onChange);
    ~X11ChangeWatcher() override;

    // Watches these clients' own properties and sizes from now on, and no others.
    void watchClients(const std::vector<uint32_t>& clients);
    // Reads events the connection took in while waiting for replies: the socket
    // shows nothing more for those.
    void readQueued();

private:
    void readSocket();
    void note(const xcb_generic_event_t* e);

    xcb_connection_t* c_;
    xcb_window_t root_;
    std::function<void()> onChange_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer soon_; // one call for all the events read in one go
    std::vector<xcb_atom_t> rootAtoms_, clientAtoms_;
    std::unordered_set<uint32_t> clients_;
};

} // namespace snihoviia
