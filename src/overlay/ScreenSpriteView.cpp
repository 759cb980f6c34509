#include "ScreenSpriteView.h"

#include "SpriteRenderer.h"
#include "SpriteScene.h"
#include "WinInfo.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace snihoviia {

ScreenSpriteView::ScreenSpriteView(QWindow* parent) : QRasterWindow(parent) {
    QSurfaceFormat f = format();
    f.setAlphaBufferSize(8);
    setFormat(f);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ScreenSpriteView::tick);
}

void ScreenSpriteView::setPaused(bool paused) {
    SpriteView::setPaused(paused);
    if (paused) {
        timer_.stop();
        nextFrame_ = -1;
    } else if (!timer_.isActive()) {
        schedule(monotonicNow());
    }
}

void ScreenSpriteView::setPreferredFramesPerSecond(int fps) {
    SpriteView::setPreferredFramesPerSecond(std::clamp(fps, 1, 240));
    if (!isPaused() && timer_.isActive()) {
        nextFrame_ = -1;
        schedule(monotonicNow());
    }
}

// Deadlines advance by whole frame periods from the last one, so a 16.7 ms period
// is kept on average although the timer counts whole milliseconds.
void ScreenSpriteView::schedule(double now) {
    const double period = 1.0 / preferredFramesPerSecond();
    if (nextFrame_ < 0) nextFrame_ = now;
    nextFrame_ += period;
    if (nextFrame_ < now) nextFrame_ = now + period; // missed frames are dropped
    const int ms = std::max(0, static_cast<int>(std::lround((nextFrame_ - now) * 1000)));
    timer_.start(ms);
}

void ScreenSpriteView::tick() {
    if (isPaused()) return;
    const double now = monotonicNow();
    step(now);
    // The frame that paused the scene is still shown, so the piles stay on screen.
    if (exposed_) update();
    if (!isPaused()) schedule(now);
}

void ScreenSpriteView::paintEvent(QPaintEvent*) {
    // The backing store of a translucent window hands over the painted area already
    // cleared to transparent; clearing it again would cost one more full pass.
    QPainter p(this);
    if (SpriteScene* s = scene()) renderTree(p, *s, s->size().height());
    ++framesDrawn_;
}

void ScreenSpriteView::exposeEvent(QExposeEvent* event) {
    QRasterWindow::exposeEvent(event);
    const bool now = isExposed();
    if (now == exposed_) return;
    exposed_ = now;
    emit exposureChanged(now);
}

} // namespace snihoviia
