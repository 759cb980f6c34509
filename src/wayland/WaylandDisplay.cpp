/*
 * Opens the connection, binds the globals it can use and keeps one entry per output in step with
 * the compositor's events. connect() runs three round trips, in which global() binds and the
 * output callbacks fill the entries; later readEvents() dispatches the same callbacks when the
 * socket has data. The setters collect differences in `changed`, and a done event turns them into
 * one outputChanged(). The callbacks hold raw pointers to the entries, so an entry must stay at
 * one heap address until its proxies are destroyed.
 */
#include "WaylandDisplay.h"

#include "layer-shell-client.h"
#include "xdg-output-client.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace snihoviia {

// An output and whom to tell when it changed.
struct WaylandOutputEntry : WaylandOutput {
    WaylandDisplay* owner = nullptr;
    // Null until the output manager is bound; once set, geometry() leaves `position` to
    // logicalPosition().
    zxdg_output_v1* xdg = nullptr;
    bool changed = false;
};

namespace {

using OutputEntry = WaylandOutputEntry;

struct OutputEvents {
    static OutputEntry& of(void* data) { return *static_cast<OutputEntry*>(data); }
    static void geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                         const char*, const char*, int32_t) {
        OutputEntry& o = of(data);
        if (o.xdg) return; // xdg-output tells the layout's position
        // Or-ed in, so that a later event with an equal value does not wipe out a difference found
        // earlier in the same batch.
        o.changed |= o.position != QPoint(x, y);
        o.position = QPoint(x, y);
    }
    static void logicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        OutputEntry& o = of(data);
        o.changed |= o.position != QPoint(x, y);
        o.position = QPoint(x, y);
    }
    static void logicalSize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
        OutputEntry& o = of(data);
        o.changed |= o.logical != QSize(w, h);
        o.logical = QSize(w, h);
    }
    // Both objects of an output end their batches through one flag: whichever done comes first
    // reports the change, and the other finds it cleared.
    static void xdgDone(void* data, zxdg_output_v1*) { done(data, nullptr); }
    static void text(void*, zxdg_output_v1*, const char*) {}
    static void mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
        OutputEntry& o = of(data);
        // A compositor may list modes that are not in use; taking them would leave `mode` at
        // whichever came last.
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        o.changed |= o.mode != QSize(width, height);
        o.mode = QSize(width, height);
    }
    static void scale(void* data, wl_output*, int32_t factor) {
        OutputEntry& o = of(data);
        o.changed |= o.scale != std::max(1, factor);
        o.scale = std::max(1, factor);
    }
    static void done(void* data, wl_output*) {
        OutputEntry& o = of(data);
        // Cleared before the signal goes out; a done after events that changed nothing stays
        // silent.
        if (!std::exchange(o.changed, false)) return;
        emit o.owner->outputChanged(o.name);
    }
};

} // namespace

// Runs for globals present at the start and for ones added later, such as a plugged-in monitor.
// Their order is not fixed, so an output may come before or after the output manager; both
// branches call describe() to cover either case.
void WaylandDisplay::global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version) {
    auto* self = static_cast<WaylandDisplay*>(data);
    const std::string_view iface(interface);
    if (iface == wl_compositor_interface.name && version >= 3) {
        // Version 4 damages in buffer pixels; 3 scales buffers.
        self->compositorVersion_ = std::min<uint32_t>(version, 4);
        self->compositor_ = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, self->compositorVersion_));
    } else if (iface == wl_shm_interface.name) {
        self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (iface == zwlr_layer_shell_v1_interface.name) {
        self->layerShell_ = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
    } else if (iface == zxdg_output_manager_v1_interface.name && version >= 2) {
        self->xdgOutputs_ = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 2));
        for (auto& o : self->outputs_) self->describe(*o);
    } else if (iface == wl_output_interface.name && version >= 2) {
        // Static because libwayland keeps the pointer to the listener and does not copy the table.
        static const wl_output_listener listener = {OutputEvents::geometry, OutputEvents::mode,
                                                    OutputEvents::done, OutputEvents::scale,
                                                    nullptr, nullptr}; // name, description: version 4
        auto out = std::make_unique<OutputEntry>();
        out->owner = self;
        out->name = name;
        out->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        // The address stays good after the move below and when the vector grows, since only the
        // unique_ptr moves.
        wl_output_add_listener(out->output, &listener, out.get());
        self->describe(*out);
        self->outputs_.push_back(std::move(out));
    }
}

// Does nothing without a manager or when the output already has its xdg object, so it can be
// called again for the same entry.
void WaylandDisplay::describe(WaylandOutputEntry& out) {
    if (!xdgOutputs_ || out.xdg) return;
    static const zxdg_output_v1_listener listener = {OutputEvents::logicalPosition, OutputEvents::logicalSize,
                                                     OutputEvents::xdgDone, OutputEvents::text, OutputEvents::text};
    out.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, out.output);
    zxdg_output_v1_add_listener(out.xdg, &listener, &out);
}

// Names of other kinds of globals arrive here too and match no entry. The proxies go before the
// entry that their listeners point to, and the signal comes after the erase, so a slot that calls
// output(name) already gets null.
void WaylandDisplay::globalRemove(void* data, wl_registry*, uint32_t name) {
    auto* self = static_cast<WaylandDisplay*>(data);
    const auto at = std::find_if(self->outputs_.begin(), self->outputs_.end(),
                                 [name](const auto& o) { return o->name == name; });
    if (at == self->outputs_.end()) return;
    if ((*at)->xdg) zxdg_output_v1_destroy((*at)->xdg);
    wl_output_destroy((*at)->output);
    self->outputs_.erase(at);
    emit self->outputChanged(name);
}

std::unique_ptr<WaylandDisplay> WaylandDisplay::connect() {
    wl_display* d = wl_display_connect(nullptr);
    if (!d) return nullptr;
    // From here on an early return leaves the cleanup to the destructor, which copes with members
    // that are still null.
    std::unique_ptr<WaylandDisplay> self(new WaylandDisplay);
    self->display_ = d;
    self->registry_ = wl_display_get_registry(d);
    static const wl_registry_listener listener = {&WaylandDisplay::global, &WaylandDisplay::globalRemove};
    wl_registry_add_listener(self->registry_, &listener, self.get());
    // The globals, then what the outputs say of themselves.
    if (wl_display_roundtrip(d) < 0 || wl_display_roundtrip(d) < 0 || wl_display_roundtrip(d) < 0)
        return nullptr;
    if (!self->compositor_ || !self->shm_ || !self->layerShell_) return nullptr;
    // Made only now: the round trips above read the socket themselves.
    self->notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(d), QSocketNotifier::Read);
    QObject::connect(self->notifier_.get(), &QSocketNotifier::activated, self.get(),
                     [s = self.get()] { s->readEvents(); });
    return self;
}

// Takes things down in reverse: the notifier before the descriptor it watches closes, the proxies
// before the connection they belong to. The flush sends the queued destroy requests before the
// disconnect.
WaylandDisplay::~WaylandDisplay() {
    notifier_.reset();
    for (auto& o : outputs_) {
        if (o->xdg) zxdg_output_v1_destroy(o->xdg);
        wl_output_destroy(o->output);
    }
    outputs_.clear();
    if (xdgOutputs_) zxdg_output_manager_v1_destroy(xdgOutputs_);
    if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) {
        wl_display_flush(display_);
        wl_display_disconnect(display_);
    }
}

void WaylandDisplay::readEvents() {
    if (broken_) return;
    // wl_display_prepare_read() refuses while events are still queued, so those are dispatched
    // first.
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) break;
    // Sends what the callbacks just requested before reading on.
    wl_display_flush(display_);
    if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
        // The compositor went away or refused us: nothing more comes from it.
        broken_ = true;
        // A closed socket stays readable, so the notifier would otherwise fire without end.
        notifier_->setEnabled(false);
        // The entries stay in place, so output() still finds them; a slot tells this case from an
        // ordinary change by broken(), which is already true.
        for (auto& o : outputs_) emit outputChanged(o->name);
        return;
    }
}

void WaylandDisplay::flush() {
    if (!broken_) wl_display_flush(display_);
}

// The pointer lasts until globalRemove() erases the entry, so it must not be kept across event
// dispatch.
const WaylandOutput* WaylandDisplay::output(uint32_t name) const {
    for (const auto& o : outputs_)
        if (o->name == name) return o.get();
    return nullptr;
}

// A hit at once costs no traffic; a miss blocks for up to two round trips. These dispatch events,
// so outputChanged() may be emitted and entries may come or go before this returns.
uint32_t WaylandDisplay::outputAt(QPoint position) {
    auto find = [&]() -> uint32_t {
        for (const auto& o : outputs_)
            if (o->position == position) return o->name;
        return 0;
    };
    uint32_t found = find();
    // A new output's global, then its xdg-output position: two round trips.
    for (int round = 0; !found && !broken_ && round < 2; ++round) {
        if (wl_display_roundtrip(display_) < 0) break;
        found = find();
    }
    if (found) return found;
    return outputs_.empty() ? 0 : outputs_.front()->name;
}

} // namespace snihoviia
