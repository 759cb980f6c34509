#include "ScreenSpriteView.h"

#include "sprite/SpriteRenderer.h"
#include "sprite/FrameSink.h"
#include "sprite/SpriteScene.h"
#include "windows/WinInfo.h"
#include "BoundingShape.h"
#include "X11Hints.h"

#include <QPlatformSurfaceEvent>

#include <algorithm>
#include <utility>
#include <cmath>

namespace snihoviia {

namespace {

// What reaches the X server each frame, as measured on a 1920×1080 desktop with
// picom (xrender), the program, the server and the compositor together. Tiles of
// 8 device pixels. Each rectangle costs about as much as 500 pixels more, so clean
// tiles between two changed ones in a row are sent too where that joins them
// (gaps of up to 7 tiles): at 829 flakes 756 rectangles of 1.4 MB a frame cost
// 48 % of a core where 877 of 1.0 MB cost 50 %; weighing rectangles as 1500 pixels
// joined more and cost more. The whole frame, which now goes through the small
// buffers in strips, cost 63 % there, but at 1600 flakes 66 % against 71 % for
// 1015 rectangles of 3 MB: it is sent once the area, so weighed, passes half the
// frame (0.36 at 829 flakes, 0.62 at 1600).
constexpr int damageTile = 8;
constexpr double wholeFrameShare = 0.5;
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

// Bypassing the window manager keeps it from framing the window (a frame would
// catch the clicks), from listing it anywhere and from restacking it.
std::unique_ptr<ScreenSpriteView> ScreenSpriteView::overScreen(QScreen* screen, const QRect& frame) {
    auto view = std::make_unique<ScreenSpriteView>();
    view->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                   Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    view->setTitle(QStringLiteral("Сніговія"));
    view->setScreen(screen);
    view->setGeometry(frame);
    view->SpriteView::setPaused(true);
    view->createNative();
    return view;
}

void ScreenSpriteView::createNative() {
    create();
    // Out of taskbar and pager, above, on every desktop, for window managers that
    // manage it after all.
    setStatesOnAllDesktops(this, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                  "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY"});
}

void ScreenSpriteView::renew() {
    const bool shown = isVisible();
    destroy(); // unmaps it first
    createNative();
    if (shown) showOnScreen();
}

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
    // Shaped before it maps, so that no frame reaches the screen outside the shape.
    if (!wasVisible && !shape_.isEmpty()) setBoundingShape(this, shape_);
    show();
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
    damage_ = FrameDamage(presenter_->size(), damageTile, wholeFrameShare,
                          rectanglePixels);
    damage_.setMeasuringFloor(measuring_);
    return true;
}

void ScreenSpriteView::drawFrame(bool whole) {
    if (!ensurePresenter()) return;
    ops_.clear();
    const QTransform base = QTransform::fromScale(presenterScale_, presenterScale_);
    if (SpriteScene* s = scene()) collectDrawOps(*s, s->size().height(), base, ops_);
    if (whole) damage_.invalidate();
    const std::vector<QRect>& send = drawChanged(*presenter_, damage_, ops_);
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
