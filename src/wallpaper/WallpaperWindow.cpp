#include "WallpaperWindow.h"

#include "PreparationQueue.h"
#include "WallpaperStore.h"
#include "WallpaperView.h"

#include <QCoreApplication>

namespace snihoviia {


WallpaperWindow::WallpaperWindow(QScreen* screen, std::optional<QRect> place, WindowStates states)
    : view_(std::make_unique<WallpaperView>(picture_, states.passClicks)), states_(std::move(states)),
      screen_(screen), place_(place),
      life_(std::make_shared<char>()) {
    view_->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint |
                    Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                    Qt::NoDropShadowWindowHint);
    view_->setTitle(QStringLiteral("Сніговія"));
    if (screen) {
        view_->setScreen(screen);
        view_->setGeometry(frame());
        QObject::connect(screen, &QScreen::geometryChanged, view_.get(),
                         [this] { followScreen(); });
        QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, view_.get(),
                         [this] { followScreen(); });
    }
    view_->create();
}

WallpaperWindow::~WallpaperWindow() {
    close();
}

QRect WallpaperWindow::frame() const {
    if (place_) return *place_;
    return screen_ ? screen_->geometry() : QRect();
}

QSize WallpaperWindow::pixels() const {
    QScreen* s = screen_ ? screen_.data() : view_->screen();
    if (!s) return {};
    const QSize size = screen_ ? frame().size() : s->geometry().size();
    return wallpaperPixels(QSizeF(size), s->devicePixelRatio());
}

void WallpaperWindow::show(const std::optional<QUrl>& location) {
    if (closed_) return; // closed for good
    const auto request = picture_.show(location, pixels());
    PreparationQueue::shared().drop(this); // stale now, whatever comes of this request
    if (!location) {
        view_->hide();
        requested_ = QSize();
        return;
    }
    if (request) prepare(*request);
}

void WallpaperWindow::prepare(const WallpaperPicture::Request& request) {
    requested_ = request.pixels;
    // The job reads only its own copies; the result comes back on the main thread, where
    // the token tells whether it is still wanted. A running job is not cancelled, but
    // one per screen runs at a time and only the newest request waits for it.
    std::weak_ptr<char> life = life_;
    Preparation prepare = preparation_ ? preparation_ : Preparation(WallpaperStore::surface);
    const void* screen = screen_ ? static_cast<const void*>(screen_.data()) : this;
    PreparationQueue::shared().submit(
        screen, this, [request, prepare] { return prepare(request.location, QSizeF(request.pixels)); },
        [request, life, self = this](std::optional<QImage> buffer) {
            // Windows die on the main thread only, so a live handle means a live window.
            if (life.expired()) return;
            self->prepared(request, std::move(buffer));
        });
}

void WallpaperWindow::prepared(const WallpaperPicture::Request& request,
                               std::optional<QImage> buffer) {
    if (closed_) return;
    const double now = WallpaperView::now();
    if (!picture_.deliver(request, std::move(buffer), now)) return;
    if (picture_.fading(now))
        view_->animateFade();
    else
        view_->update();
    orderFront();
}

void WallpaperWindow::orderFront() {
    if (!view_->isVisible()) {
        // Again each time: window managers drop the states of a withdrawn window.
        states_.keepBelow(view_.get());
        view_->show();
    }
    // To the front of the layer below the applications, not above them.
    view_->raise();
}

void WallpaperWindow::followScreen() {
    if (closed_ || !screen_) return;
    // Qt's new geometry: the place given no longer holds.
    place_.reset();
    view_->setGeometry(frame());
    // A buffer for the old size is drawn to cover the new one until its successor is ready.
    const QSize px = pixels();
    if (!picture_.current() || px == requested_) return;
    if (const auto request = picture_.show(picture_.current(), px)) prepare(*request);
}

void WallpaperWindow::close() {
    if (closed_) return;
    closed_ = true;
    PreparationQueue::shared().drop(this);
    picture_.close();
    view_->hide();
    // Not QWindow::close(): that may end the application when it was its last window.
    view_->destroy();
}

} // namespace snihoviia
