#include "Overlay.h"

#include "SnowRegion.h"
#include "windows/DesktopLayout.h"
#include "windows/WindowTracker.h"
#include "scene/SnowScene.h"
#include "settings/Settings.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

namespace snihoviia {

Overlay::Overlay(QScreen* screen, Settings& settings, WindowTracker& tracker, const QRect& frame,
                 std::unique_ptr<ScreenView> view)
    : screen_(screen), settings_(settings), tracker_(tracker), view_(std::move(view)) {
    frame_ = QRectF(frame);
    view_->SpriteView::setPaused(true);

    scene_ = std::make_unique<SnowScene>(QSizeF(frame.size()), settings_, tracker_);
    scene_->screenOrigin = frame.topLeft();
    // Both of Qt's rectangles, so that the inset holds where they are out of date.
    scene_->topInset = screen->availableGeometry().top() - screen->geometry().top();
    scene_->pixelScale = view_->pixelRatio();

    view_->present(scene_.get());
    view_->onExposure = [this](bool exposed) { emit exposureChanged(this, exposed); };
    // Fitted anew between the panels, or at another scale: the scene follows.
    view_->onResize = [this] {
        scene_->pixelScale = view_->pixelRatio();
        followDesktop();
    };

    wakeTimer_.setSingleShot(true);
    connect(&wakeTimer_, &QTimer::timeout, this, &Overlay::wakeTick);
    wakeTimer_.start(safetyIntervalMs);
}

Overlay::~Overlay() { close(); }

void Overlay::renewWindow() {
    if (!closed_) view_->renew();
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
    // A compositor may fit its surface to the whole output whatever X docks keep free
    // (KWin does): the docks' insets then keep the drift above them, as on X11.
    auto fitted = view_->fittedSize();
    if (fitted) lastFitted_ = fitted;
    else if (covered_) fitted = lastFitted_;
    const bool fitsPanels = fitted && (*fitted != frame_.size() || (in.top == 0 && in.bottom == 0));
    if (fitsPanels) {
        // The surface's height tells how deep the bars are; the strips may hold gaps too.
        fitScene(*fitted, fittedTopInset(frame_.height(), fitted->height(), in));
        setDockLedges({});
    } else {
        setDockLedges(bottomDocks(frame_, desk.panels));
        if (fitted && scene_->screenOrigin != frame_.topLeft()) {
            scene_->screenOrigin = frame_.topLeft();
            scene_->trackerGen = -1;
        }
        if (in.top != scene_->topInset || in.bottom != scene_->bottomInset) {
            scene_->topInset = in.top;
            scene_->bottomInset = in.bottom;
            scene_->trackerGen = -1; // ledges and the drift again, with the new insets
        }
        std::vector<QRectF> cut = desk.panels;
        cut.insert(cut.end(), desk.aboveSnow.begin(), desk.aboveSnow.end());
        QRegion shape = snowRegion(frame_, view_->pixelRatio(), cut);
        if (shape != shape_) {
            shape_ = std::move(shape);
            view_->setSnowShape(shape_);
        }
    }
    const bool covered = screenIsFullScreen(frame_, desk.fullScreen);
    if (covered == covered_) return;
    covered_ = covered;
    if (covered_) {
        view_->setPaused(true);
        view_->hideFromScreen();
    } else if (wanted_) {
        view_->showOnScreen();
        view_->setPaused(!allowed_);
    }
}

void Overlay::setDockLedges(std::vector<QRectF> docks) {
    if (docks == scene_->dockLedges) return;
    scene_->dockLedges = std::move(docks);
    scene_->trackerGen = -1;
}

// The scene is the fitted part: it starts below the top panels (the panels along the
// sides are not counted), and its own edges are the panels' edges, so the drift lies
// on a bottom panel.
void Overlay::fitScene(const QSizeF& fitted, double topInset) {
    const QPointF origin = frame_.topLeft() + QPointF(0, topInset);
    if (fitted == scene_->size() && origin == scene_->screenOrigin && scene_->topInset == 0 &&
        scene_->bottomInset == 0)
        return;
    scene_->screenOrigin = origin;
    scene_->topInset = 0;
    scene_->bottomInset = 0;
    if (fitted != scene_->size()) scene_->setSize(fitted);
    scene_->trackerGen = -1;
}

void Overlay::orderFront() {
    if (closed_) return;
    wanted_ = true;
    if (!covered_) view_->showOnScreen();
}

void Overlay::orderOut() {
    wanted_ = false;
    if (!closed_) view_->hideFromScreen();
}

void Overlay::close() {
    if (closed_) return;
    wakeTimer_.stop();
    view_->setPaused(true);
    view_->present(nullptr);
    view_->hideFromScreen();
    view_->release();
    closed_ = true;
}

} // namespace snihoviia
