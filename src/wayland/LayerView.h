#pragma once

#include "ShmBuffer.h"
#include "sprite/FrameDamage.h"
#include "sprite/FrameTicker.h"
#include "sprite/ScreenView.h"

#include <QObject>
#include <QRegion>

#include <array>
#include <memory>
#include <vector>

struct wl_callback;
struct wl_surface;
struct zwlr_layer_surface_v1;

namespace snihoviia {

class WaylandDisplay;

// An overlay's view as a layer surface of a wlroots compositor, on one output: in the
// top layer (above the windows, below a full-screen one), stretched to all four
// edges of the space the bars leave (exclusive zone 0), without keyboard and with
// an empty input region, so every click goes to what is below. Steps its scene from
// a timer at the preferred rate like the X11 view and draws the same frames: only
// the tiles that changed are redrawn, copied into one of two shared-memory buffers
// (the one the compositor is not reading) and damaged. A frame waits while the
// compositor has not shown the one before (its frame callback) or holds both
// buffers; paused, nothing is committed.
class LayerView : public QObject, public ScreenView {
    Q_OBJECT
public:
    // On the output `output` (registry name) of `display`, whose screen measures
    // `points` in the units of the overlay's scene.
    LayerView(WaylandDisplay& display, uint32_t output, QSizeF points);
    ~LayerView() override;

    void setPaused(bool paused) override;
    void setPreferredFramesPerSecond(int fps) override;

    void showOnScreen() override;
    void hideFromScreen() override;
    bool shownOnScreen() const override { return surface_ != nullptr; }
    bool exposedOnScreen() const override { return surface_ && configured_; }
    double pixelRatio() const override { return scale_ / pointsPerPixel_; }
    std::optional<QSizeF> fittedSize() const override;
    // Where the compositor did not fit the surface around the docks: nothing is shown
    // outside `region` (buffer pixels), so the snow passes behind them.
    void setSnowShape(const QRegion& region) override;
    void release() override;

    void setMeasuring(bool on) override;
    Sent takeSent() override;

    int64_t framesDrawn() const { return framesDrawn_; }
    int64_t commits() const { return commits_; }

private:
    struct Events;
    void configure(uint32_t serial, uint32_t width, uint32_t height);
    void closed();
    bool frame(double now);
    void drawFrame(bool whole);
    // Sends the frame drawn when the compositor is ready for it.
    void commit();
    void dropSurface();
    void readOutput();

    WaylandDisplay& display_;
    uint32_t output_;
    QSizeF points_;
    double pointsPerPixel_ = 1; // scene points per logical pixel of the output
    int scale_ = 1;             // buffer pixels per logical pixel
    FrameTicker ticker_;

    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    wl_callback* frameCallback_ = nullptr;
    double callbackSince_ = 0;
    bool configured_ = false;
    QSize logical_; // as configured

    QImage frame_; // the frame as drawn, buffer pixels
    QRegion shape_; // where the frame shows; empty: everywhere
    FrameDamage damage_;
    std::vector<DrawOp> ops_;
    std::array<std::unique_ptr<ShmBuffer>, 2> buffers_;
    std::vector<QRect> unsent_; // drawn since the last commit
    bool measuring_ = false;
    Sent sent_;
    int64_t framesDrawn_ = 0;
    int64_t commits_ = 0;
};

} // namespace snihoviia
