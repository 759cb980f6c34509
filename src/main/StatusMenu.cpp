// The status menu: its items in order, their states, and the slider rows.
#include "StatusMenu.h"

#include "tray/SliderPanel.h"
#include "tray/SliderRow.h"
#include "tray/SliderRows.h"

#include "settings/Presets.h"
#include "settings/Settings.h"
#include "wallpaper/WallpaperStore.h"

#include <QActionGroup>
#include <QCursor>
#include <QWidgetAction>

namespace snihoviia {

namespace {

bool presetMatches(const Preset& p, const Settings& s) {
    // Exact comparison: the sliders snap to the steps the presets use.
    return p.rate == s.rate() && p.wind == s.wind() && p.size == s.size();
}

QAction* addItem(QMenu& menu, const QString& title, QObject* context, const std::function<void()>& action) {
    QAction* a = menu.addAction(title);
    // `context` is the receiver, so the connection ends with it. The lambda keeps its own copy of
    // `action` and drops the checked flag that triggered() carries.
    QObject::connect(a, &QAction::triggered, context, [action] { action(); });
    return a;
}

QAction* addToggle(QMenu& menu, const QString& title, bool on, QObject* context,
                   const std::function<void()>& action) {
    QAction* a = addItem(menu, title, context, action);
    a->setCheckable(true);
    // setChecked() emits toggled(), not triggered(), so building the menu never runs the action.
    a->setChecked(on);
    return a;
}

// A row's title and value as one item text, for menus without slider rows.
QString itemText(const Slider& slider, double stored) {
    return slider.title + QStringLiteral(": ") + slider.text(stored);
}

// Submenus are children of the menu and outlive clear(); drop them with its items.
void empty(QMenu& menu) {
    // findChildren() hands back a list of its own, so the loop is not disturbed when a deleted
    // submenu leaves the menu's children. Direct children are enough: a deeper submenu is deleted
    // by its parent.
    for (QMenu* sub : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
    menu.clear();
}

} // namespace

StatusMenu::StatusMenu(Settings& settings, std::function<const std::vector<Photo>&()> photos,
                       MenuChoices choices)
    : settings_(settings), photos_(std::move(photos)), choices_(std::move(choices)) {
    exportSoon_.setSingleShot(true);
    exportSoon_.setInterval(250); // ms; a dragged slider's many changes make one rebuild
    connect(&exportSoon_, &QTimer::timeout, this, [this] { populate(exported_, RowStyle::items); });
    // Each menu is filled just before it shows, so popup_ needs no rebuild when a setting changes
    // while it is closed.
    connect(&popup_, &QMenu::aboutToShow, this, [this] { populate(popup_, RowStyle::widgets); });
    connect(&exported_, &QMenu::aboutToShow, this, [this] { populate(exported_, RowStyle::items); });
}

// Defined here because the header only declares SliderPanel, and unique_ptr needs the whole type
// to delete it.
StatusMenu::~StatusMenu() = default;

void StatusMenu::popUp(QPoint where) {
    if (popup_.isVisible()) {
        popup_.close();
        return;
    }
    popup_.popup(where); // rebuilt by its aboutToShow
}

// Starting a running timer begins its wait anew: changes at 0, 100 and 200 ms give one rebuild at
// about 450 ms. Rebuilding at once could delete the QAction whose triggered() is still being
// handled.
void StatusMenu::changed() { exportSoon_.start(); }

void StatusMenu::populate(QMenu& menu, RowStyle style) {
    empty(menu);
    // Both menus share this list. It holds the items of the menu filled last, and
    // refreshPresetMarks() reaches only those.
    presetItems_.clear();

    addToggle(menu, QStringLiteral("Сніг іде"), settings_.enabled(), this,
              choices_.toggleEnabled);
    menu.addSeparator();
    // A disabled item serves as the heading of the presets.
    menu.addAction(QStringLiteral("Погода"))->setEnabled(false);
    auto* presetGroup = new QActionGroup(&menu);
    // At most one mark, and none is allowed, as when the sliders match no preset. A click on the
    // marked item therefore clears its mark before triggered() is emitted.
    presetGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const auto& all = presets();
    for (size_t i = 0; i < all.size(); ++i) {
        QAction* a = menu.addAction(all[i].title);
        a->setCheckable(true);
        a->setData(int(i)); // the tag: the preset's position
        presetGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { choices_.pickPreset(a); });
        presetItems_.push_back(a);
    }
    menu.addSeparator();
    // The shared Slider objects go by address, not as copies: the callbacks keep references to
    // them, and sliderMoved() recognises the volume by its address.
    for (const Slider* s : {&sliders::density, &sliders::wind, &sliders::size}) addSliderRow(menu, *s, style);
    menu.addSeparator();
    addToggle(menu, QStringLiteral("Кучугури на вікнах"), settings_.pileWindows(), this,
              choices_.togglePileWindows);
    addToggle(menu, QStringLiteral("Кучугура внизу екрана"), settings_.pileBottom(), this,
              choices_.togglePileBottom);
    addItem(menu, QStringLiteral("Струсити сніг"), this, choices_.shake);
    menu.addSeparator();
    addToggle(menu, QStringLiteral("Гірлянди на вікнах"), settings_.garlands(), this,
              choices_.toggleGarlands);
    addToggle(menu, QStringLiteral("Хвойні гілочки на вікнах"), settings_.fir(), this,
              choices_.toggleFir);
    menu.addSeparator();
    addToggle(menu, QStringLiteral("Звук каміну"), settings_.fireplace(), this,
              choices_.toggleFireplace);
    addSliderRow(menu, sliders::volume, style);
    menu.addSeparator();
    addWallpaperMenu(menu);
    menu.addSeparator();
    addToggle(menu, QStringLiteral("Економний режим (30 кадрів/с)"), settings_.eco(), this,
              choices_.toggleEco);
    menu.addSeparator();
    QAction* quit = addItem(menu, QStringLiteral("Вийти із Сніговії"), this, choices_.quit);
    // Active while the menu is open: the open menu is then the active window.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The preset items were added without marks; they get them here, once all are in the list.
    refreshPresetMarks();
}

// Changes marks only and calls no choice. An item deleted with its menu leaves a null QPointer in
// the list and is passed over.
void StatusMenu::refreshPresetMarks() {
    const auto& all = presets();
    for (size_t i = 0; i < presetItems_.size() && i < all.size(); ++i)
        if (presetItems_[i]) presetItems_[i]->setChecked(presetMatches(all[i], settings_));
}

void StatusMenu::addSliderRow(QMenu& menu, const Slider& slider, RowStyle style) {
    const double value = slider.stored(settings_);
    // The plain item carries the value in its text, fixed when the menu was built. The callback
    // refers to `slider` itself, which must outlive the menu.
    if (style == RowStyle::items) {
        QAction* a = menu.addAction(itemText(slider, value));
        connect(a, &QAction::triggered, this, [this, &slider] { openSliderPanel(slider, QCursor::pos()); });
        return;
    }
    // Created without a parent: setDefaultWidget() below gives the row to the action, which
    // belongs to the menu and is deleted when empty() clears it.
    auto* row = new SliderRow(slider.title, slider.min, slider.max);
    row->set(value, slider.text(value));
    // The row holds this callback, and the callback names both the row and the menu object. Weak
    // pointers keep it from owning either, and both are tested before use.
    QPointer<StatusMenu> self(this);
    QPointer<SliderRow> weakRow(row);
    row->onChange = [self, &slider, weakRow](double v) {
        if (self) self->sliderMoved(slider, v, weakRow);
    };
    auto* item = new QWidgetAction(&menu);
    item->setText(slider.title);
    item->setDefaultWidget(row);
    menu.addAction(item);
}

void StatusMenu::addWallpaperMenu(QMenu& menu) {
    auto* sub = new QMenu(QStringLiteral("Новорічна заставка"), &menu);
    menu.addMenu(sub);
    const std::vector<Photo>& photos = photos_();
    // A stored id for which WallpaperStore finds no picture counts as no wallpaper, so the mark
    // falls on the first choice and not on an item that has nothing to show.
    const QString current =
        WallpaperStore::url(settings_.wallpaper(), settings_.customWallpaper(), photos)
            ? settings_.wallpaper()
            : QString();
    auto* group = new QActionGroup(sub);
    // Optional so that a click on the marked wallpaper still unchecks it; the choice handler gets
    // the item itself and can read its state and id.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    auto choice = [&](const QString& title, const QString& id) {
        QAction* a = sub->addAction(title);
        a->setCheckable(true);
        a->setChecked(id == current);
        a->setData(id);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { choices_.pickWallpaper(a); });
    };
    choice(QStringLiteral("Без заставки"), QString());
    sub->addSeparator();
    for (const Photo& p : photos) choice(p.title, p.id);
    if (!photos.empty()) sub->addSeparator();
    // Not made by choice(): it carries no id as data and calls chooseOwnPhoto, though it shares
    // the group so that its mark excludes the others.
    QAction* own = sub->addAction(QStringLiteral("Своє фото…"));
    own->setCheckable(true);
    own->setChecked(current == QStringLiteral("custom"));
    group->addAction(own);
    connect(own, &QAction::triggered, this, choices_.chooseOwnPhoto);
    if (!photos.empty()) addItem(*sub, QStringLiteral("Автори фото…"), this, choices_.showCredits);
}

void StatusMenu::sliderMoved(const Slider& slider, double v, QPointer<SliderRow> row) {
    // store() returns the value as kept in the settings, which may differ from the handle's `v`.
    // The row's text and the controller both get that stored value, so they agree with the
    // settings.
    const double stored = slider.store(settings_, v);
    if (row) row->setText(slider.text(stored));
    // Presets compare rate, wind and size only, so moving the volume cannot change a match.
    if (&slider != &sliders::volume) refreshPresetMarks();
    choices_.sliderMoved(slider, stored);
}

void StatusMenu::openSliderPanel(const Slider& slider, QPoint where) {
    // The new panel takes the place of the one before, which is deleted here, so at most one is
    // kept.
    panel_ = std::make_unique<SliderPanel>(slider);
    const double value = slider.stored(settings_);
    panel_->row()->set(value, slider.text(value));
    QPointer<StatusMenu> self(this);
    QPointer<SliderRow> row(panel_->row());
    panel_->row()->onChange = [self, &slider, row](double v) {
        if (self) self->sliderMoved(slider, v, row);
    };
    panel_->popUp(where);
}

} // namespace snihoviia
