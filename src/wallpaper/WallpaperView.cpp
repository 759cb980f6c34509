#include "WallpaperView.h"

#include <QPainter>

#include <chrono>
#include <cmath>

namespace snihoviia {

WallpaperView::WallpaperView(WallpaperPicture& picture, std::function<void(QWindow*)> passClicks)
    : picture_(picture), passClicks_(std::move(passClicks)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, &WallpaperView::tick);
}

double WallpaperView::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void WallpaperView::animateFade() {
    if (!timer_.isActive()) timer_.start();
    update();
}

void WallpaperView::tick() {
    const double t = now();
    if (!picture_.fading(t)) {
        picture_.settle(t);
        timer_.stop();
    }
    update();
}

void WallpaperView::exposeEvent(QExposeEvent* event) {
    // Exposed means mapped, and so managed by now: the moment for the input region.
    if (isExposed() && !exposed_) passClicks_(this);
    exposed_ = isExposed();
    QRasterWindow::exposeEvent(event);
}

void WallpaperView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Device pixels, so a buffer of the screen's pixel size lands one to one.
    const double dpr = devicePixelRatio();
    p.scale(1 / dpr, 1 / dpr);
    const QRectF device(0, 0, std::round(width() * dpr), std::round(height() * dpr));
    picture_.paint(p, device, now());
}

} // namespace snihoviia
