#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;
struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;

namespace snihoviia {

// One output as the compositor describes it: where it starts in the compositor's
// layout and its size there (xdg-output's; wl_output's own position is 0,0 on
// wlroots), its mode (device pixels) and its scale.
struct WaylandOutput {
    uint32_t name = 0; // the registry's
    wl_output* output = nullptr;
    QPoint position;
    QSize logical;
    QSize mode;
    int scale = 1;
    // Logical pixels (those of the layout and of a layer surface).
    QSize logicalSize() const { return logical.isValid() ? logical : scale > 1 ? mode / scale : mode; }
};

struct WaylandOutputEntry;

// The program's own connection to a Wayland compositor that offers wlroots' layer
// shell, beside Qt's X11 one: the globals the overlays' layer surfaces need, its
// events read from the main loop. A compositor that goes away leaves the connection
// broken; requests on it then do nothing. Main thread only.
class WaylandDisplay : public QObject {
    Q_OBJECT
public:
    // Null where no compositor answers at $WAYLAND_DISPLAY, or it lacks the layer
    // shell, shared memory or a compositor of version 3 or later.
    static std::unique_ptr<WaylandDisplay> connect();
    ~WaylandDisplay() override;

    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_; }
    uint32_t compositorVersion() const { return compositorVersion_; }
    wl_shm* shm() const { return shm_; }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_; }

    // The output by its registry name; null once it is gone.
    const WaylandOutput* output(uint32_t name) const;
    // The output that starts at `position`, else the first one; 0 when there is none.
    // Where none starts there yet, what the compositor has said since is read first:
    // XWayland may tell of a new or moved output before this connection has read it.
    uint32_t outputAt(QPoint position);

    // Sends what was asked.
    void flush();
    bool broken() const { return broken_; }

signals:
    // An output's scale or mode changed, or it went away.
    void outputChanged(uint32_t name);

private:
    WaylandDisplay() = default;
    void readEvents();
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, uint32_t name);
    void describe(WaylandOutputEntry& output);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    uint32_t compositorVersion_ = 0;
    wl_shm* shm_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zxdg_output_manager_v1* xdgOutputs_ = nullptr;
    std::vector<std::unique_ptr<WaylandOutputEntry>> outputs_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool broken_ = false;
};

} // namespace snihoviia
