// What the status menu's items do, and the wallpaper choice they lead to.
#include "AppDelegate.h"

#include "tray/SliderPanel.h"
#include "tray/SliderRow.h"
#include "tray/SliderRows.h"

#include "fireplace/Fireplace.h"
#include "scene/SnowScene.h"
#include "settings/Presets.h"
#include "settings/Settings.h"
#include "wallpaper/WallpaperChoice.h"
#include "wallpaper/WallpaperStore.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

namespace snihoviia {

void AppDelegate::toggleEnabled() {
    settings_.setEnabled(!settings_.enabled());
    applyState();
    settingsChanged();
}

void AppDelegate::togglePileWindows() {
    settings_.setPileWindows(!settings_.pileWindows());
    settingsChanged();
}

void AppDelegate::togglePileBottom() {
    settings_.setPileBottom(!settings_.pileBottom());
    settingsChanged();
}

void AppDelegate::toggleGarlands() {
    settings_.setGarlands(!settings_.garlands());
    applyState();
    settingsChanged();
}

void AppDelegate::toggleFir() {
    settings_.setFir(!settings_.fir());
    applyState();
    settingsChanged();
}

void AppDelegate::toggleFireplace() {
    settings_.setFireplace(!settings_.fireplace());
    applyState();
    settingsChanged();
}

void AppDelegate::toggleEco() {
    settings_.setEco(!settings_.eco());
    applyState();
    settingsChanged();
}

void AppDelegate::pickPreset(QAction* item) {
    const auto& all = presets();
    const int i = item ? item->data().toInt() : -1;
    if (i < 0 || i >= int(all.size())) return;
    settings_.setRate(all[i].rate);
    settings_.setWind(all[i].wind);
    settings_.setSize(all[i].size);
    if (!settings_.enabled()) {
        settings_.setEnabled(true);
        applyState();
    }
    settingsChanged();
}

void AppDelegate::shake() {
    for (auto& o : overlays_) o->scene()->shakeAll();
}

void AppDelegate::quit() { services_.quit(); }

// No slider change applies state: the scenes read density, wind and size every frame.
void AppDelegate::sliderMoved(SliderKind kind, double v, QPointer<SliderRow> row) {
    const double stored = storeSlider(settings_, kind, v);
    if (row) row->setText(sliderText(kind, stored));
    if (kind == SliderKind::volume) fireplace_->setVolume(stored);
    else refreshPresetMarks();
    settingsChanged();
}

void AppDelegate::openSliderPanel(SliderKind kind, QPoint where) {
    panel_ = std::make_unique<SliderPanel>(kind);
    const double value = storedValue(settings_, kind);
    panel_->row()->set(value, sliderText(kind, value));
    QPointer<AppDelegate> self(this);
    QPointer<SliderRow> row(panel_->row());
    panel_->row()->onChange = [self, kind, row](double v) {
        if (self) self->sliderMoved(kind, v, row);
    };
    panel_->popUp(where);
}

// The menu a tray host shows by itself shows states and values in its item texts;
// it is rebuilt once the action that changed them has returned.
void AppDelegate::settingsChanged() {
    if (statusItem_) hostMenuSoon_.start();
    for (auto& o : overlays_) o->recheck();
}

void AppDelegate::applyWallpaper() {
    const auto location = WallpaperStore::url(settings_.wallpaper(), settings_.customWallpaper(),
                                              services_.photos());
    if (desktopWallpaper_) {
        drawingDesktop_ = desktopWallpaper_->drawingDesktop();
        // Where a desktop window draws the desktop, nothing can go between its background
        // and its icons: the picture goes through that background instead of a window.
        const bool wanted = location && !desktopRefused_ && !drawingDesktop_.isEmpty();
        onDesktop_ = wanted && desktopWallpaper_->available();
        // A desktop just started may not have its settings up yet: asked again a few times.
        if (wanted && !onDesktop_ && desktopRetries_ < 5) {
            ++desktopRetries_;
            desktopRetry_.start();
        }
        if (onDesktop_) {
            for (auto& w : wallpapers_) w->close();
            wallpapers_.clear();
            desktopWallpaper_->show(*location);
            return;
        }
        // Also puts back what an earlier run left behind.
        desktopWallpaper_->restore();
    }
    const QList<QScreen*> list = QGuiApplication::screens();
    const std::vector<QScreen*> screens(list.begin(), list.end());
    auto make = [this](QScreen* s) { return services_.makeWallpaper(s); };
    if (location && wallpapers_.empty()) {
        // A screen whose window cannot be made goes without.
        for (QScreen* s : screens)
            if (auto w = make(s)) wallpapers_.push_back(std::move(w));
        if (wallpapers_.empty()) return;
    }
    snihoviia::applyWallpaper(wallpapers_, location, screens, make);
}

// A desktop window came or went (a desktop that starts after us, or one that ends):
// the wallpaper moves between our windows and the desktop's background.
void AppDelegate::desktopWindowsChanged() {
    // Nothing to move while no wallpaper is chosen; the next choice looks anew.
    if (!desktopWallpaper_ || (settings_.wallpaper().isEmpty() && !onDesktop_)) return;
    const QString now = desktopWallpaper_->drawingDesktop();
    if (now == drawingDesktop_) return;
    desktopRefused_ = false;
    desktopRetries_ = 0;
    applyWallpaper();
}

void AppDelegate::pickWallpaper(QAction* item) {
    if (!item || !snihoviia::pickWallpaper(settings_, item->data())) return;
    applyWallpaper();
    settingsChanged();
}

void AppDelegate::chooseOwnPhoto() {
    QPointer<AppDelegate> self(this);
    services_.chooseOwnPhoto(settings_, [self] {
        if (!self) return;
        self->applyWallpaper();
        self->settingsChanged();
    });
}

void AppDelegate::showCredits() { services_.showCredits(services_.photos()); }

} // namespace snihoviia
