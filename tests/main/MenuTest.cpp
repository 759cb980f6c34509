// The status menu's content and states, built without a tray.
#include "AppFixture.h"

#include "tray/SliderRow.h"
#include "tray/SliderRows.h"

#include <QLabel>
#include <QTest>
#include <QSlider>
#include <QWidgetAction>

namespace snihoviia::test {
namespace {

// Null if no item has the title or the item holds no slider row. qobject_cast accepts null, so a
// failed find() needs no check of its own.
SliderRow* rowOf(const QMenu& menu, const QString& title) {
    auto* a = qobject_cast<QWidgetAction*>(find(menu, title));
    return a ? qobject_cast<SliderRow*>(a->defaultWidget()) : nullptr;
}

// The other fields keep their defaults, unchecked and enabled, just as entries() records a
// separator.
const Entry sep{QStringLiteral("-")};
// on() and off() both make enabled entries. Items that cannot be checked, such as the one for
// quitting, also read as off.
Entry on(const char* t) { return {QString::fromUtf8(t), true, true}; }
Entry off(const char* t) { return {QString::fromUtf8(t), false, true}; }

class MenuTest : public AppTest {
protected:
    // The test's own menu, filled with populate() and never opened. As a member of the derived
    // class it is destroyed before the controller in the base.
    QMenu menu;
};

TEST_F(MenuTest, FreshInstallationShowsEveryItemInOrderWithItsState) {
    // No setting has been touched, so the list below also pins down the defaults: a changed
    // default fails here as well as a moved item.
    make().menu().populate(menu);
    const std::vector<Entry> expected{
        on("Сніг іде"),
        sep,
        {QStringLiteral("Погода"), false, false},
        off("Сніжок"),
        on("Снігопад"),
        off("Сніговія"),
        sep,
        off("Густина"),
        off("Вітер"),
        off("Розмір сніжинок"),
        sep,
        on("Кучугури на вікнах"),
        on("Кучугура внизу екрана"),
        off("Струсити сніг"),
        sep,
        on("Гірлянди на вікнах"),
        on("Хвойні гілочки на вікнах"),
        sep,
        off("Звук каміну"),
        off("Гучність каміну"),
        sep,
        off("Новорічна заставка"),
        sep,
        on("Економний режим (30 кадрів/с)"),
        sep,
        off("Вийти із Сніговії"),
    };
    // One comparison covers order, titles and states; a failure prints the entries through their
    // operator<<.
    EXPECT_EQ(entries(menu), expected);

    struct Row {
        const char* title;
        double value;
        const char* text;
    };
    // The slider holds the plain setting, while the label shows it converted, with a decimal
    // comma: 70 for the flake size reads "×1,4".
    for (const Row& r : {Row{"Густина", 55, "55 %"}, Row{"Вітер", 18, "→ 2 м/с"},
                         Row{"Розмір сніжинок", 70, "×1,4"}, Row{"Гучність каміну", 60, "60 %"}}) {
        SliderRow* row = rowOf(menu, QString::fromUtf8(r.title));
        ASSERT_NE(row, nullptr) << r.title;
        EXPECT_EQ(row->value(), r.value) << r.title;
        EXPECT_EQ(row->valueLabel->text(), QString::fromUtf8(r.text)) << r.title;
        EXPECT_EQ(row->titleLabel->text(), QString::fromUtf8(r.title));
        EXPECT_EQ(row->slider->accessibleName(), QString::fromUtf8(r.title));
    }

    QMenu* wallpapers = submenu(menu, QStringLiteral("Новорічна заставка"));
    ASSERT_NE(wallpapers, nullptr);
    EXPECT_EQ(entries(*wallpapers), (std::vector<Entry>{on("Без заставки"), sep, off("Ліс"),
                                                        off("Село"), sep, off("Своє фото…"),
                                                        off("Автори фото…")}));
    EXPECT_EQ(find(menu, QStringLiteral("Вийти із Сніговії"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Quitting is the last item and the only one with a shortcut.
    for (QAction* a : menu.actions()) {
        if (a != menu.actions().back()) {
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
        }
    }
    // The menu keeps its own list of the three presets; the third has to be the item that closes
    // the weather group above.
    ASSERT_EQ(app->menu().presetItems().size(), 3u);
    EXPECT_EQ(app->menu().presetItems()[2]->text(), QStringLiteral("Сніговія"));
}

// Each switch inverts its own setting and nothing else; the rebuilt menu shows it.
TEST_F(MenuTest, TogglesInvertTheirSettingAndTheNextBuildShowsIt) {
    // The getter is a pointer to a member function, so one loop can read whichever setting a row
    // names.
    struct Case {
        const char* title;
        bool (Settings::*get)() const;
        bool applies; // whether the action re-applies state (which sets every overlay's rate)
    };
    const Case cases[] = {
        {"Сніг іде", &Settings::enabled, true},
        {"Кучугури на вікнах", &Settings::pileWindows, false},
        {"Кучугура внизу екрана", &Settings::pileBottom, false},
        {"Гірлянди на вікнах", &Settings::garlands, true},
        {"Хвойні гілочки на вікнах", &Settings::fir, true},
        {"Звук каміну", &Settings::fireplace, true},
        {"Економний режим (30 кадрів/с)", &Settings::eco, true},
    };
    make().rebuildWindows();
    ASSERT_FALSE(app->overlays().empty());
    // Held across the whole loop, which works only because no toggle here rebuilds the windows.
    SpriteView& view = *app->overlays()[0]->view();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString title = QString::fromUtf8(c.title);
        // Filled anew for each case, so the action found below reflects the setting as it is now.
        app->menu().populate(menu);
        const bool before = (settings.*c.get)();
        view.setPreferredFramesPerSecond(7); // a rate no state application sets
        find(menu, title)->trigger();
        EXPECT_EQ((settings.*c.get)(), !before);
        // Applying state replaces the 7 with 30 or 60. The two pile switches leave the rate alone,
        // so for them the 7 has to survive.
        EXPECT_EQ(view.preferredFramesPerSecond() != 7, c.applies);
        app->menu().populate(menu);
        EXPECT_EQ(find(menu, title)->isChecked(), !before);
    }
}

TEST_F(MenuTest, WallpaperSubmenuFollowsTheCatalogueAndWhatResolves) {
    struct Case {
        const char* name;
        bool photos;
        const char* wallpaper;
        const char* custom; // "exists" for a file that is there
        std::vector<Entry> expected;
    };
    // The credits entry appears only with photos in the catalogue. A choice that leads to no
    // photo, whether its id is unknown or its file is gone, puts the mark on the first entry.
    const std::vector<Case> cases{
        {"empty catalogue", false, "", "", {on("Без заставки"), sep, off("Своє фото…")}},
        {"a photo that is gone", true, "photo:gone.jpg", "",
         {on("Без заставки"), sep, off("Ліс"), off("Село"), sep, off("Своє фото…"), off("Автори фото…")}},
        {"a photo", true, "photo:village.jpg", "",
         {off("Без заставки"), sep, off("Ліс"), on("Село"), sep, off("Своє фото…"), off("Автори фото…")}},
        {"own photo", true, "custom", "exists",
         {off("Без заставки"), sep, off("Ліс"), off("Село"), sep, on("Своє фото…"), off("Автори фото…")}},
        {"own photo deleted", true, "custom", "/nowhere/x.jpg",
         {on("Без заставки"), sep, off("Ліс"), off("Село"), sep, off("Своє фото…"), off("Автори фото…")}},
    };
    // A copy, because `photos` is emptied for the first case and refilled for the later ones.
    const std::vector<Photo> all = photos;
    // One controller serves all cases; it sees each new catalogue because the service returns
    // `photos` by reference.
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        photos = c.photos ? all : std::vector<Photo>{};
        settings.setWallpaper(QString::fromUtf8(c.wallpaper));
        // "exists" becomes the first photo's path, known only at run time, or an empty text if
        // there are no photos. Other values are used as written, so "/nowhere/x.jpg" stays a path
        // to a missing file.
        settings.setCustomWallpaper(QString::fromUtf8(c.custom) == u"exists"
                                        ? photos.empty() ? QString() : photos[0].url.toLocalFile()
                                        : QString::fromUtf8(c.custom));
        app->menu().populate(menu);
        EXPECT_EQ(entries(*submenu(menu, QStringLiteral("Новорічна заставка"))), c.expected);
    }
}

TEST_F(MenuTest, RebuildingReplacesItemsRowsAndPresetList) {
    make().menu().populate(menu);
    // A QPointer turns null when its object is deleted. Comparing plain addresses could mislead,
    // since a new item may get the old one's address.
    QPointer<QAction> oldPreset = app->menu().presetItems()[0].data();
    QPointer<QMenu> oldSub = submenu(menu, QStringLiteral("Новорічна заставка"));
    app->menu().populate(menu);
    EXPECT_TRUE(oldPreset.isNull());
    EXPECT_TRUE(oldSub.isNull()) << "the old submenu is gone with its items";
    EXPECT_EQ(app->menu().presetItems().size(), 3u);
    // QMenu::clear() deletes the actions a menu owns, but a submenu owns its action itself. One
    // that is merely cleared away would stay behind as a child and make this count 2.
    EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(MenuTest, QuitIsTheLastItemAndAnswersToCtrlQWhileTheMenuIsOpen) {
    make();
    QMenu& m = app->menu().popup();
    m.popup(QPoint(100, 100));
    // Key presses are sent only once the menu is on screen, as the shortcut has to work while it
    // is open.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    EXPECT_EQ(m.actions().back()->text(), QStringLiteral("Вийти із Сніговії"));
    QTest::keyClick(&m, Qt::Key_Q, Qt::ControlModifier);
    // Counted by the fixture's quit service, so the test program itself keeps running. The
    // shortcut has to fire exactly once and also close the menu.
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(m.isVisible());
}

} // namespace
} // namespace snihoviia::test
