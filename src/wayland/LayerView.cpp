#include "LayerView.h"

#include "WaylandDisplay.h"
#include "layer-shell-client.h"
#include "sprite/SpriteRenderer.h"
#include "sprite/SpriteScene.h"
#include "windows/WinInfo.h"

#include <QPainter>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace snihoviia {

namespace {

// As on X11: tiles of 16 pixels made the default snow (450 flakes) dirty a third of
// the frame, so every frame went whole. Only the changed tiles are drawn and copied;
// what the compositor is told is another matter: sway (pixman) spent 18 % of a core
// on whole-frame damage and 27 % on the default snow's 500 rectangles a frame
// (bench/desktop/wayland-cost.sh), so past this many it is told the whole frame.
constexpr int damageTile = 8;
constexpr double wholeFrameShare = 0.3;
constexpr double rectanglePixels = 500;
constexpr size_t maxDamageRects = 128;
// A frame callback that has not come by then (an output that stopped drawing) no
// longer holds frames back.
constexpr double callbackPatience = 0.5;

} // namespace

struct LayerView::Events {
    static void configure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t w, uint32_t h) {
        static_cast<LayerView*>(data)->configure(serial, w, h);
    }
    static void closed(void* data, zwlr_layer_surface_v1*) { static_cast<LayerView*>(data)->closed(); }
    static void frameDone(void* data, wl_callback* cb, uint32_t) {
        auto* self = static_cast<LayerView*>(data);
        wl_callback_destroy(cb);
        if (self->frameCallback_ == cb) self->frameCallback_ = nullptr;
        if (!self->unsent_.empty()) self->commit();
    }
    static constexpr zwlr_layer_surface_v1_listener layer = {&configure, &closed};
    static constexpr wl_callback_listener frame = {&frameDone};
};

LayerView::LayerView(WaylandDisplay& display, uint32_t output, QSizeF points)
    : display_(display), output_(output), points_(points),
      ticker_(monotonicNow, [this](double now) { return frame(now); }) {
    readOutput();
    // A new scale or mode: the compositor configures the surface anew, and the
    // buffers follow then.
    QObject::connect(&display_, &WaylandDisplay::outputChanged, this, [this](uint32_t name) {
        if (name != output_) return;
        const int before = scale_;
        readOutput();
        if (scale_ != before && configured_) configure(0, uint32_t(logical_.width()), uint32_t(logical_.height()));
    });
}

LayerView::~LayerView() { release(); }

void LayerView::readOutput() {
    const WaylandOutput* out = display_.output(output_);
    if (!out) return;
    scale_ = std::max(1, out->scale);
    const QSize logical = out->logicalSize();
    pointsPerPixel_ = logical.width() > 0 && points_.width() > 0 ? points_.width() / logical.width() : 1;
}

void LayerView::setPaused(bool paused) {
    SpriteView::setPaused(paused);
    if (paused) ticker_.stop();
    else ticker_.run(preferredFramesPerSecond());
}

void LayerView::setPreferredFramesPerSecond(int fps) {
    SpriteView::setPreferredFramesPerSecond(std::clamp(fps, 1, 240));
    if (!isPaused() && ticker_.running()) ticker_.run(preferredFramesPerSecond());
}

std::optional<QSizeF> LayerView::fittedSize() const {
    if (!configured_) return std::nullopt;
    return QSizeF(logical_) * pointsPerPixel_;
}

void LayerView::setSnowShape(const QRegion& region) {
    const QRegion shape = region == QRegion(frame_.rect()) ? QRegion() : region;
    if (shape == shape_) return;
    shape_ = shape;
    drawFrame(true);
}

void LayerView::showOnScreen() {
    if (surface_ || display_.broken()) return;
    const WaylandOutput* out = display_.output(output_);
    if (!out) return;
    surface_ = wl_compositor_create_surface(display_.compositor());
    // Nothing of it takes a click: the pointer goes to what is below.
    wl_region* none = wl_compositor_create_region(display_.compositor());
    wl_surface_set_input_region(surface_, none);
    wl_region_destroy(none);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(display_.layerShell(), surface_, out->output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_TOP, "snihoviia");
    zwlr_layer_surface_v1_add_listener(layer_, &Events::layer, this);
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layer_, 0, 0);
    // Inside the space the bars keep free, and none kept free for it.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, 0);
    // The first commit, without a buffer, asks for the surface's size.
    wl_surface_commit(surface_);
    display_.flush();
}

void LayerView::dropSurface() {
    if (frameCallback_) wl_callback_destroy(std::exchange(frameCallback_, nullptr));
    if (layer_) zwlr_layer_surface_v1_destroy(std::exchange(layer_, nullptr));
    if (surface_) wl_surface_destroy(std::exchange(surface_, nullptr));
    unsent_.clear();
    // A new surface shows nothing of what the buffers held.
    for (auto& b : buffers_)
        if (b) b->markAllStale();
    const bool was = configured_;
    configured_ = false;
    display_.flush();
    if (was && onExposure) onExposure(false);
}

void LayerView::hideFromScreen() { dropSurface(); }

void LayerView::release() {
    ticker_.stop();
    dropSurface();
    for (auto& b : buffers_) b.reset();
    display_.flush();
}

void LayerView::closed() {
    // The compositor took it away (its output went): made anew when shown again.
    dropSurface();
}

void LayerView::configure(uint32_t serial, uint32_t width, uint32_t height) {
    if (!layer_) return;
    if (serial) zwlr_layer_surface_v1_ack_configure(layer_, serial);
    const QSize logical{int(width), int(height)};
    const QSize pixels = logical * scale_;
    const bool wasConfigured = std::exchange(configured_, true);
    const bool resized = !wasConfigured || logical != logical_ || frame_.size() != pixels;
    logical_ = logical;
    if (logical.isEmpty()) return;
    if (resized) {
        frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        frame_.fill(Qt::transparent);
        for (auto& b : buffers_) b.reset();
        damage_ = FrameDamage(pixels, damageTile, wholeFrameShare, rectanglePixels);
        damage_.setMeasuringFloor(measuring_);
        wl_surface_set_buffer_scale(surface_, scale_);
        if (onResize) onResize();
    }
    if (!wasConfigured && onExposure) onExposure(true);
    drawFrame(true);
}

bool LayerView::frame(double now) {
    if (isPaused()) return false;
    step(now);
    // The frame that paused the scene is still shown, so the piles stay on screen.
    if (exposedOnScreen()) drawFrame(false);
    return !isPaused();
}

void LayerView::drawFrame(bool whole) {
    if (!exposedOnScreen() || frame_.isNull()) return;
    ops_.clear();
    const double k = pixelRatio();
    if (SpriteScene* s = scene()) collectDrawOps(*s, s->size().height(), QTransform::fromScale(k, k), ops_);
    if (whole) damage_.invalidate();
    const std::vector<QRect>& drawn = redrawChanged(frame_, damage_, ops_);
    ops_.clear(); // the images go back to their caches' sole keeping
    if (!shape_.isEmpty()) {
        QPainter p(&frame_);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        for (const QRect& r : drawn)
            for (const QRect& hidden : QRegion(r) - shape_) p.fillRect(hidden, Qt::transparent);
    }
    ++framesDrawn_;
    if (drawn.empty()) return;
    for (auto& b : buffers_)
        if (b)
            for (const QRect& r : drawn) b->markStale(r);
    unsent_.insert(unsent_.end(), drawn.begin(), drawn.end());
    if (measuring_) {
        ++sent_.frames;
        sent_.rects += int64_t(drawn.size());
        for (const QRect& r : drawn) sent_.pixels += int64_t(r.width()) * r.height();
        sent_.floorPixels += damage_.floorPixels();
        sent_.wholeFrames += damage_.sendsWhole();
    }
    commit();
}

void LayerView::commit() {
    if (!surface_ || !configured_ || unsent_.empty() || frame_.isNull()) return;
    if (frameCallback_ && monotonicNow() - callbackSince_ < callbackPatience) return;
    ShmBuffer* target = nullptr;
    for (auto& b : buffers_) {
        if (!b) {
            b = ShmBuffer::create(display_.shm(), frame_.size());
            if (!b) return;
            b->markAllStale();
            b->onRelease = [this] {
                if (!unsent_.empty()) commit();
            };
        }
        if (!b->busy()) {
            target = b.get();
            break;
        }
    }
    if (!target) return; // both still read: the next release or frame sends it
    const QRect all = frame_.rect();
    // What the buffer missed since it was last shown.
    target->refresh(frame_);

    wl_surface_attach(surface_, target->buffer(), 0, 0);
    const bool wholly = unsent_.size() > maxDamageRects;
    for (const QRect& r : wholly ? std::vector<QRect>{all} : unsent_) {
        if (display_.compositorVersion() >= 4) {
            wl_surface_damage_buffer(surface_, r.x(), r.y(), r.width(), r.height());
        } else {
            // Surface coordinates: logical pixels, grown to whole ones.
            const int x0 = r.left() / scale_, y0 = r.top() / scale_;
            const int x1 = (r.right() + scale_) / scale_, y1 = (r.bottom() + scale_) / scale_;
            wl_surface_damage(surface_, x0, y0, x1 - x0, y1 - y0);
        }
    }
    unsent_.clear();
    if (frameCallback_) wl_callback_destroy(frameCallback_);
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &Events::frame, this);
    callbackSince_ = monotonicNow();
    wl_surface_commit(surface_);
    target->setBusy();
    ++commits_;
    display_.flush();
}

void LayerView::setMeasuring(bool on) {
    measuring_ = on;
    damage_.setMeasuringFloor(on);
}

ScreenView::Sent LayerView::takeSent() { return std::exchange(sent_, Sent{}); }

} // namespace snihoviia
