#pragma once

#include "tray/KeyedMenu.h"
#include "wallpaper/Photo.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAction;

namespace snihoviia {

class Settings;
class SliderPanel;
class SliderRow;
struct Slider;

// How populate() offers the sliders: as slider rows inside the menu (our own popup),
// or as plain items that open the row in a small panel (a menu a tray host shows
// by itself over D-Bus, which drops custom widgets).
enum class RowStyle { widgets, items };

// What the user chose in the status menu; the controller acts on it.
struct MenuChoices {
    std::function<void()> toggleEnabled, togglePileWindows, togglePileBottom, toggleGarlands,
        toggleFir, toggleFireplace, toggleEco, shake, quit, chooseOwnPhoto, showCredits;
    // The item chosen: a preset (its position as data) or a wallpaper (its id as data).
    std::function<void(QAction* item)> pickPreset, pickWallpaper;
    // A slider moved and its snapped value is stored.
    std::function<void(const Slider& slider, double stored)> sliderMoved;
};

// The status menu, built from the settings, the presets and the photos each time it
// opens: our own popup with slider rows, and the plain menu exported to tray hosts,
// rebuilt shortly after a change. Tells `choices` what the user chose. Main thread only.
class StatusMenu : public QObject {
public:
    StatusMenu(Settings& settings, std::function<const std::vector<Photo>&()> photos, MenuChoices choices);
    ~StatusMenu() override;

    void populate(QMenu& menu, RowStyle style = RowStyle::widgets);
    // Rebuilds our own menu and pops it up at `where` (global coordinates); closes it
    // when it is open.
    void popUp(QPoint where);
    // A slider row alone in a small panel at `where`.
    void openSliderPanel(const Slider& slider, QPoint where);
    // The settings changed: the exported menu shows them once the action that changed
    // them (which it owns) has returned.
    void changed();
    // The presets' marks: the one the sliders match, if any.
    void refreshPresetMarks();

    KeyedMenu& popup() { return popup_; }
    KeyedMenu& exported() { return exported_; }
    const std::vector<QPointer<QAction>>& presetItems() const { return presetItems_; }
    SliderPanel* sliderPanel() const { return panel_.get(); }

private:
    void addSliderRow(QMenu& menu, const Slider& slider, RowStyle style);
    void addWallpaperMenu(QMenu& menu);
    void sliderMoved(const Slider& slider, double v, QPointer<SliderRow> row);

    Settings& settings_;
    std::function<const std::vector<Photo>&()> photos_;
    MenuChoices choices_;
    std::vector<QPointer<QAction>> presetItems_;
    KeyedMenu popup_;    // our own, with slider rows; popped up when the icon is clicked
    KeyedMenu exported_; // plain items, for hosts that show only the menu we export
    std::unique_ptr<SliderPanel> panel_;
    QTimer exportSoon_;
};

} // namespace snihoviia
