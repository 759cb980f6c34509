// What the status menu's items do.
#include "AppDelegate.h"

#include "tray/SliderRows.h"

#include "fireplace/Fireplace.h"
#include "scene/SnowScene.h"
#include "settings/Presets.h"
#include "settings/Settings.h"
#include "wallpaper/WallpaperChoice.h"
#include "wallpaper/WallpaperStore.h"

#include <QAction>

namespace snihoviia {

// The setting is stored first, since applyState and settingsChanged come after it to act on the
// new value. The other toggles keep this order.
void AppDelegate::toggleEnabled() {
    settings_.setEnabled(!settings_.enabled());
    applyState();
    settingsChanged();
}

// Unlike the garlands or the fir, this needs no applyState: storing the value and rechecking the
// overlays is enough, as it is for togglePileBottom.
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
    // The item's data must be an index into presets(). No item gives -1 and is refused below, but
    // data that is not a number reads as 0, the first preset.
    const int i = item ? item->data().toInt() : -1;
    if (i < 0 || i >= int(all.size())) return;
    settings_.setRate(all[i].rate);
    settings_.setWind(all[i].wind);
    settings_.setSize(all[i].size);
    // Picking a preset while the snow is off turns it on. Only then is applyState needed, for the
    // same reason as in sliderMoved.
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
void AppDelegate::sliderMoved(const Slider& slider, double stored) {
    // Compared by address, so the caller must pass the sliders::volume object itself and not a
    // copy.
    if (&slider == &sliders::volume) fireplace_->setVolume(stored);
    settingsChanged();
}

// The menu a tray host shows by itself shows states and values in its item texts;
// it is rebuilt once the action that changed them has returned.
void AppDelegate::settingsChanged() {
    if (statusItem_) menu_->changed();
    for (auto& o : overlays_) o->recheck();
}

void AppDelegate::applyWallpaper() { wallpaper_->apply(); }

void AppDelegate::pickWallpaper(QAction* item) {
    // The qualified name is needed because this method hides the free function it calls. When that
    // returns false, neither the wallpaper nor the menu is touched.
    if (!item || !snihoviia::pickWallpaper(settings_, item->data())) return;
    applyWallpaper();
    settingsChanged();
}

void AppDelegate::chooseOwnPhoto() {
    // The callback may run after this method has returned, so it checks that the delegate still
    // exists before using it.
    QPointer<AppDelegate> self(this);
    services_.chooseOwnPhoto(settings_, [self] {
        if (!self) return;
        self->applyWallpaper();
        self->settingsChanged();
    });
}

void AppDelegate::showCredits() { services_.showCredits(services_.photos()); }

} // namespace snihoviia
