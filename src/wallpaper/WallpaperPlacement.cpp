#include "WallpaperPlacement.h"

#include "WallpaperChoice.h"
#include "WallpaperStore.h"
#include "settings/Settings.h"

#include <QGuiApplication>
#include <QScreen>

namespace snihoviia {

WallpaperPlacement::WallpaperPlacement(Settings& settings,
                                       std::function<const std::vector<Photo>&()> photos,
                                       MakeScreen makeScreen, std::unique_ptr<DesktopWallpaper> desktop)
    : settings_(settings), photos_(std::move(photos)), makeScreen_(std::move(makeScreen)),
      desktop_(std::move(desktop)) {
    if (desktop_) {
        desktop_->onRefused = [this](bool forNow) {
            desktopRefused_ = true;
            // A desktop just started may not have its settings up yet: asked again a few times.
            if (forNow && desktopRetries_ < 5) {
                ++desktopRetries_;
                desktopRetry_.start();
            }
            apply();
        };
        desktop_->onUnkept = [this](bool picture, const QString& why) {
            if (onUnkept) onUnkept(picture, why);
        };
    }
    desktopRetry_.setSingleShot(true);
    desktopRetry_.setInterval(2000); // ms
    QObject::connect(&desktopRetry_, &QTimer::timeout, [this] {
        desktopRefused_ = false;
        apply();
    });
}

WallpaperPlacement::~WallpaperPlacement() {
    closeWindows();
    // The user's own desktop background comes back whenever we end on our own.
    if (desktop_) desktop_->restore();
}

void WallpaperPlacement::closeWindows() {
    for (auto& w : windows_) w->close();
    windows_.clear();
}

void WallpaperPlacement::apply() {
    const auto location = WallpaperStore::url(settings_.wallpaper(), settings_.customWallpaper(), photos_());
    if (desktop_) {
        drawingDesktop_ = desktop_->drawingDesktop();
        // Where a desktop window draws the desktop, nothing can go between its background
        // and its icons: the picture goes through that background instead of a window.
        const bool wanted = location && !desktopRefused_ && !drawingDesktop_.isEmpty();
        onDesktop_ = wanted && desktop_->available();
        // A desktop just started may not have its settings up yet: asked again a few times.
        if (wanted && !onDesktop_ && desktopRetries_ < 5) {
            ++desktopRetries_;
            desktopRetry_.start();
        }
        if (onDesktop_) {
            closeWindows();
            desktop_->show(*location);
            return;
        }
        // Also puts back what an earlier run left behind.
        desktop_->restore();
    }
    const QList<QScreen*> list = QGuiApplication::screens();
    const std::vector<QScreen*> screens(list.begin(), list.end());
    if (location && windows_.empty()) {
        // A screen whose window cannot be made goes without.
        for (QScreen* s : screens)
            if (auto w = makeScreen_(s)) windows_.push_back(std::move(w));
        if (windows_.empty()) return;
    }
    applyWallpaper(windows_, location, screens, makeScreen_);
}

void WallpaperPlacement::desktopWindowsChanged() {
    // Nothing to move while no wallpaper is chosen; the next choice looks anew.
    if (!desktop_ || (settings_.wallpaper().isEmpty() && !onDesktop_)) return;
    const QString now = desktop_->drawingDesktop();
    if (now == drawingDesktop_) return;
    desktopRefused_ = false;
    desktopRetries_ = 0;
    apply();
}

} // namespace snihoviia
