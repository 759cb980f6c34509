#include "ScreenSpriteView.h"

#include "sprite/SpriteRenderer.h"
#include "sprite/SpriteScene.h"
#include "windows/WinInfo.h"
#include "OverlayShape.h"
#include "X11Hints.h"

#include <QPlatformSurfaceEvent>

#include <algorithm>
#include <utility>
#include <cmath>

namespace snihoviia {

namespace {

// What reaches the X server each frame, as measured on a 1920×1080 desktop with
// picom (xrender) at the default snow (456 flakes): each rectangle costs the server
// and the compositor about as much as 500 pixels more, and scattered pixels about
// three times as much as those of one whole frame. Tiles of 12 device pixels sent
// 3.2 times the pixels the changed flakes cover (820 KB a frame in 440 rectangles);
// tiles of 8 send 2.2 times (590 KB in 500), for the same whole-desktop cost within
// the noise of the measurement and less memory traffic on both sides. With twice
// the flakes the whole frame is cheaper, so it is sent once the dirty area, so
// weighed, passes 30 %.
constexpr int damageTile = 8;
constexpr double wholeFrameShare = 0.3;
constexpr double rectanglePixels = 500;

} // namespace

ScreenSpriteView::ScreenSpriteView(QWindow* parent)
    : QWindow(parent), ticker_(monotonicNow, [this](double now) { return frame(now); }) {
    setSurfaceType(QSurface::RasterSurface);
    QSurfaceFormat f = format();
    f.setAlphaBufferSize(8); // the 32-bit visual with alpha
    setFormat(f);
}

ScreenSpriteView::~ScreenSpriteView() = default;

void ScreenSpriteView::setPaused(bool paused) {
    SpriteView::setPaused(paused);
    if (paused) ticker_.stop();
    else ticker_.run(preferredFramesPerSecond());
}

void ScreenSpriteView::setPreferredFramesPerSecond(int fps) {
    SpriteView::setPreferredFramesPerSecond(std::clamp(fps, 1, 240));
    if (!isPaused() && ticker_.running()) ticker_.run(preferredFramesPerSecond());
}

bool ScreenSpriteView::frame(double now) {
    if (isPaused()) return false;
    step(now);
    // The frame that paused the scene is still shown, so the piles stay on screen.
    if (exposed_) drawFrame(false);
    return !isPaused();
}

void ScreenSpriteView::showOnScreen() {
    const bool wasVisible = isVisible();
    show();
    raise();
    if (wasVisible) return;
    clearInputRegion(this);
    if (!shape_.isEmpty()) setBoundingShape(this, shape_);
}

void ScreenSpriteView::setSnowShape(const QRegion& region) {
    if (region == shape_) return;
    shape_ = region;
    if (isVisible()) setBoundingShape(this, shape_);
}

// A presenter for the window as it is now: made again when its size or scale changed.
bool ScreenSpriteView::ensurePresenter() {
    const double scale = devicePixelRatio();
    if (presenter_ && presenterFor_ == size() && presenterScale_ == scale) return true;
    presenter_.reset();
    if (!handle()) return false;
    if (xcb_connection_t* c = qtConnection())
        presenter_ = XcbPresenter::create(c, static_cast<uint32_t>(winId()));
    else
        presenter_ = XcbPresenter::offscreen((QSizeF(size()) * scale).toSize());
    if (!presenter_) return false;
    presenterFor_ = size();
    presenterScale_ = scale;
    damage_ = FrameDamage(presenter_->image().size(), damageTile, wholeFrameShare,
                          rectanglePixels);
    damage_.setMeasuringFloor(measuring_);
    return true;
}

void ScreenSpriteView::drawFrame(bool whole) {
    if (!ensurePresenter()) return;
    presenter_->waitForServer();
    ops_.clear();
    const QTransform base = QTransform::fromScale(presenterScale_, presenterScale_);
    if (SpriteScene* s = scene()) collectDrawOps(*s, s->size().height(), base, ops_);
    if (whole) damage_.invalidate();
    const std::vector<QRect>& send = redrawChanged(presenter_->image(), damage_, ops_);
    presenter_->present(send);
    ops_.clear(); // the images go back to their caches' sole keeping
    if (measuring_ && !send.empty()) {
        ++sent_.frames;
        sent_.rects += int64_t(send.size());
        for (const QRect& r : send) sent_.pixels += int64_t(r.width()) * r.height();
        sent_.floorPixels += damage_.floorPixels();
        sent_.wholeFrames += damage_.sendsWhole();
    }
    ++framesDrawn_;
}

void ScreenSpriteView::setMeasuring(bool on) {
    measuring_ = on;
    damage_.setMeasuringFloor(on);
}

ScreenSpriteView::Sent ScreenSpriteView::takeSent() { return std::exchange(sent_, Sent{}); }

void ScreenSpriteView::exposeEvent(QExposeEvent* event) {
    QWindow::exposeEvent(event);
    const bool now = isExposed();
    // Nothing we sent before is known to be on screen any more.
    if (now) drawFrame(true);
    if (now == exposed_) return;
    exposed_ = now;
    emit exposureChanged(now);
    if (onExposure) onExposure(now);
}

bool ScreenSpriteView::event(QEvent* event) {
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        presenter_.reset();
    }
    return QWindow::event(event);
}

} // namespace snihoviia
