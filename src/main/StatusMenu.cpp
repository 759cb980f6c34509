// The status menu: its items in order, their states, and the slider rows.
#include "AppDelegate.h"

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

QAction* addToggle(QMenu& menu, const QString& title, bool on, AppDelegate* target,
                   void (AppDelegate::*action)()) {
    QAction* a = menu.addAction(title);
    a->setCheckable(true);
    a->setChecked(on);
    QObject::connect(a, &QAction::triggered, target, action);
    return a;
}

QAction* addItem(QMenu& menu, const QString& title, AppDelegate* target,
                 void (AppDelegate::*action)()) {
    QAction* a = menu.addAction(title);
    QObject::connect(a, &QAction::triggered, target, action);
    return a;
}

// A row's title and value as one item text, for menus without slider rows.
QString itemText(SliderKind kind, double stored) {
    return sliderSetup(kind).title + QStringLiteral(": ") + sliderText(kind, stored);
}

// Submenus are children of the menu and outlive clear(); drop them with its items.
void empty(QMenu& menu) {
    for (QMenu* sub : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
    menu.clear();
}

} // namespace

void AppDelegate::menuNeedsUpdate(QMenu* menu) {
    if (menu == &statusMenu_) populate(statusMenu_, RowStyle::widgets);
    else if (menu == &hostMenu_) populate(hostMenu_, RowStyle::items);
}

void AppDelegate::popUpStatusMenu(QPoint where) {
    if (statusMenu_.isVisible()) {
        statusMenu_.close();
        return;
    }
    statusMenu_.popup(where); // rebuilt by its aboutToShow
}

void AppDelegate::populate(QMenu& menu, RowStyle style) {
    empty(menu);
    presetItems_.clear();

    addToggle(menu, QStringLiteral("Сніг іде"), settings_.enabled(), this,
              &AppDelegate::toggleEnabled);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Погода"))->setEnabled(false);
    auto* presetGroup = new QActionGroup(&menu);
    presetGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const auto& all = presets();
    for (size_t i = 0; i < all.size(); ++i) {
        QAction* a = menu.addAction(all[i].title);
        a->setCheckable(true);
        a->setData(int(i)); // the tag: the preset's position
        presetGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { pickPreset(a); });
        presetItems_.push_back(a);
    }
    menu.addSeparator();
    for (SliderKind k : {SliderKind::density, SliderKind::wind, SliderKind::size})
        addSliderRow(menu, k, style);
    menu.addSeparator();
    addToggle(menu, QStringLiteral("Кучугури на вікнах"), settings_.pileWindows(), this,
              &AppDelegate::togglePileWindows);
    addToggle(menu, QStringLiteral("Кучугура внизу екрана"), settings_.pileBottom(), this,
              &AppDelegate::togglePileBottom);
    addItem(menu, QStringLiteral("Струсити сніг"), this, &AppDelegate::shake);
    menu.addSeparator();
    addToggle(menu, QStringLiteral("Гірлянди на вікнах"), settings_.garlands(), this,
              &AppDelegate::toggleGarlands);
    addToggle(menu, QStringLiteral("Хвойні гілочки на вікнах"), settings_.fir(), this,
              &AppDelegate::toggleFir);
    menu.addSeparator();
    addToggle(menu, QStringLiteral("Звук каміну"), settings_.fireplace(), this,
              &AppDelegate::toggleFireplace);
    addSliderRow(menu, SliderKind::volume, style);
    menu.addSeparator();
    addWallpaperMenu(menu);
    menu.addSeparator();
    addToggle(menu, QStringLiteral("Економний режим (30 кадрів/с)"), settings_.eco(), this,
              &AppDelegate::toggleEco);
    menu.addSeparator();
    addQuit(menu);
    refreshPresetMarks();
}

void AppDelegate::refreshPresetMarks() {
    const auto& all = presets();
    for (size_t i = 0; i < presetItems_.size() && i < all.size(); ++i)
        if (presetItems_[i]) presetItems_[i]->setChecked(presetMatches(all[i], settings_));
}

void AppDelegate::addSliderRow(QMenu& menu, SliderKind kind, RowStyle style) {
    const SliderSetup& setup = sliderSetup(kind);
    const double value = storedValue(settings_, kind);
    if (style == RowStyle::items) {
        QAction* a = menu.addAction(itemText(kind, value));
        connect(a, &QAction::triggered, this, [this, kind] { openSliderPanel(kind, QCursor::pos()); });
        return;
    }
    auto* row = new SliderRow(setup.title, setup.min, setup.max);
    row->set(value, sliderText(kind, value));
    QPointer<AppDelegate> self(this);
    QPointer<SliderRow> weakRow(row);
    row->onChange = [self, kind, weakRow](double v) {
        if (self) self->sliderMoved(kind, v, weakRow);
    };
    auto* item = new QWidgetAction(&menu);
    item->setText(setup.title);
    item->setDefaultWidget(row);
    menu.addAction(item);
}

void AppDelegate::addWallpaperMenu(QMenu& menu) {
    auto* sub = new QMenu(QStringLiteral("Новорічна заставка"), &menu);
    menu.addMenu(sub);
    const std::vector<Photo>& photos = services_.photos();
    const QString current =
        WallpaperStore::url(settings_.wallpaper(), settings_.customWallpaper(), photos)
            ? settings_.wallpaper()
            : QString();
    auto* group = new QActionGroup(sub);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    auto choice = [&](const QString& title, const QString& id) {
        QAction* a = sub->addAction(title);
        a->setCheckable(true);
        a->setChecked(id == current);
        a->setData(id);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { pickWallpaper(a); });
    };
    choice(QStringLiteral("Без заставки"), QString());
    sub->addSeparator();
    for (const Photo& p : photos) choice(p.title, p.id);
    if (!photos.empty()) sub->addSeparator();
    QAction* own = sub->addAction(QStringLiteral("Своє фото…"));
    own->setCheckable(true);
    own->setChecked(current == QStringLiteral("custom"));
    group->addAction(own);
    connect(own, &QAction::triggered, this, &AppDelegate::chooseOwnPhoto);
    if (!photos.empty()) addItem(*sub, QStringLiteral("Автори фото…"), this, &AppDelegate::showCredits);
}

void AppDelegate::addQuit(QMenu& menu) {
    QAction* a = addItem(menu, QStringLiteral("Вийти із Сніговії"), this, &AppDelegate::quit);
    // Active while the menu is open: the open menu is then the active window.
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

} // namespace snihoviia
