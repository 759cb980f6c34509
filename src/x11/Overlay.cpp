#include "Overlay.h"

#include "OverlayShape.h"
#include "X11Hints.h"
#include "windows/DesktopLayout.h"
#include "windows/WindowTracker.h"
#include "scene/SnowScene.h"
#include "settings/Settings.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

namespace snihoviia {

Overlay::Overlay(QScreen* screen, Settings& settings, WindowTracker& tracker,
                 std::optional<QRect> place)
    : screen_(screen), settings_(settings), tracker_(tracker) {
    const QRect frame = place ? *place : screen->geometry();
    frame_ = QRectF(frame);
    view_ = std::make_unique<ScreenSpriteView>();
    // Bypassing the window manager keeps it from framing the window (a frame would
    // catch the clicks), from listing it anywhere and from restacking it.
    view_->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                    Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                    Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    view_->setTitle(QStringLiteral("Сніговія"));
    view_->setScreen(screen);
    view_->setGeometry(frame);
    view_->SpriteView::setPaused(true);

    scene_ = std::make_unique<SnowScene>(QSizeF(frame.size()), settings_, tracker_);
    scene_->screenOrigin = frame.topLeft();
    // Both of Qt's rectangles, so that the inset holds where they are out of date.
    scene_->topInset = screen->availableGeometry().top() - screen->geometry().top();
    scene_->pixelScale = screen->devicePixelRatio();

    createWindow();
    view_->present(scene_.get());
    connect(view_.get(), &ScreenSpriteView::exposureChanged, this,
            [this](bool exposed) { emit exposureChanged(this, exposed); });

    wakeTimer_.setSingleShot(true);
    connect(&wakeTimer_, &QTimer::timeout, this, &Overlay::wakeTick);
    wakeTimer_.start(safetyIntervalMs);
}

Overlay::~Overlay() { close(); }

void Overlay::createWindow() {
    view_->create();
    // Out of taskbar and pager, above, on every desktop, for window managers that
    // manage it after all.
    setStatesOnAllDesktops(view_.get(), {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                         "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY"});
}

void Overlay::renewWindow() {
    if (closed_) return;
    const bool shown = view_->isVisible();
    view_->destroy(); // unmaps it first
    createWindow();
    if (shown) showWindow();
}

void Overlay::setAllowed(bool allowed) {
    allowed_ = allowed;
    view_->setPaused(!allowed || covered_);
    if (!closed_ && !view_->isPaused()) wakeTimer_.start(followIntervalMs);
}

void Overlay::recheck() {
    if (!closed_) wakeTick();
}

void Overlay::wakeTick() {
    const double now = monotonicNow();
    const bool following = allowed_ || covered_;
    if (following) {
        // A running scene that follows windows reads the tracker every frame itself;
        // otherwise the tick does, so that panels and full-screen windows are followed.
        const bool scenePolls = !view_->isPaused() && SnowScene::watchesWindows(settings_);
        if (!scenePolls) tracker_.poll(now);
        if (tracker_.generation() != seenGeneration_) followDesktop();
        if (allowed_ && !covered_ && view_->isPaused() && scene_->needsFrames())
            view_->setPaused(false);
    }
    // A hot tracker (just told of a change) is read again as soon as it allows, so a
    // window still moving is followed until it stops.
    // While the scene runs it reads the tracker itself; the tick then only follows
    // panels, insets and full-screen windows, four times a second.
    int ms = following && !view_->isPaused() ? followIntervalMs : safetyIntervalMs;
    if (following && view_->isPaused() && tracker_.hotUntil() > now) {
        const double next = tracker_.lastPoll() + WindowTracker::fastInterval - now;
        ms = std::clamp(int(std::ceil(next * 1000)), 1, int(WindowTracker::fastInterval * 1000));
    }
    wakeTimer_.start(ms);
}

void Overlay::followDesktop() {
    seenGeneration_ = tracker_.generation();
    const DesktopState& desk = tracker_.desktop();
    const ScreenInsets in = deeper(screenInsets(frame_, desk.reserved), dockInsets(frame_, desk.panels));
    if (in.top != scene_->topInset || in.bottom != scene_->bottomInset) {
        scene_->topInset = in.top;
        scene_->bottomInset = in.bottom;
        scene_->trackerGen = -1; // ledges and the drift again, with the new insets
    }
    QRegion shape = snowRegion(frame_, view_->devicePixelRatio(), desk.panels);
    if (shape != shape_) {
        shape_ = std::move(shape);
        if (view_->isVisible()) setBoundingShape(view_.get(), shape_);
    }
    const bool covered = screenIsFullScreen(frame_, desk.fullScreen);
    if (covered == covered_) return;
    covered_ = covered;
    if (covered_) {
        view_->setPaused(true);
        view_->hide();
    } else if (wanted_) {
        showWindow();
        view_->setPaused(!allowed_);
    }
}

void Overlay::showWindow() {
    const bool wasVisible = view_->isVisible();
    view_->show();
    view_->raise();
    if (wasVisible) return;
    clearInputRegion(view_.get());
    if (!shape_.isEmpty()) setBoundingShape(view_.get(), shape_);
}

void Overlay::orderFront() {
    if (closed_) return;
    wanted_ = true;
    if (!covered_) showWindow();
}

void Overlay::orderOut() {
    wanted_ = false;
    if (!closed_) view_->hide();
}

void Overlay::close() {
    if (closed_) return;
    wakeTimer_.stop();
    view_->setPaused(true);
    view_->present(nullptr);
    view_->hide();
    view_->destroy();
    closed_ = true;
}

} // namespace snihoviia
