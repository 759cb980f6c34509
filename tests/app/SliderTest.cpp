// Slider rows: snapping, texts, preset marks while dragging, the volume reaching the
// player, the panel that stands in for rows in an exported menu, and presets.
#include "AppFixture.h"

#include "tray/SliderPanel.h"
#include "tray/SliderRow.h"
#include "tray/SliderRows.h"

#include <QLabel>
#include <QSlider>
#include <QWidgetAction>

namespace snihoviia::testing {
namespace {

// Gives null at whichever step fails: no such title, an action that carries no widget, or a widget
// that is not a slider row; qobject_cast passes null through, so only the dereference needs a
// guard.
SliderRow* rowOf(const QMenu& menu, const QString& title) {
    auto* a = qobject_cast<QWidgetAction*>(find(menu, title));
    return a ? qobject_cast<SliderRow*>(a->defaultWidget()) : nullptr;
}

// Moves the knob as a hand would: the slider reports the new position.
void drag(SliderRow& row, double v) { row.slider->setValue(int(std::lround(v * SliderRow::stepsPerUnit))); }

// Each case snaps a raw knob position and then words the snapped value, not the raw one, so the
// label and the stored setting cannot disagree. Wind goes to the nearest even number: 17.2 / 2 =
// 8.6 rounds to 9 and gives 18, while 16.9 / 2 = 8.45 rounds to 8 and gives 16. Size goes to the
// nearest five in the same way: 72.4 gives 70 and 72.6 gives 75.
TEST(SliderSnap, KnobPositionsBecomeTheStepsTheSettingsUse) {
    struct Case {
        const char* name;
        SliderKind kind;
        double v;
        double stored;
        const char* text;
    };
    const Case cases[] = {
        {"density to whole", SliderKind::density, 54.5, 55, "55 %"},
        {"density just below a half", SliderKind::density, 54.49, 54, "54 %"},
        {"wind up to the even step", SliderKind::wind, 17.2, 18, "→ 2 м/с"},
        {"wind down to the even step", SliderKind::wind, 16.9, 16, "→ 2 м/с"},
        {"wind to the left", SliderKind::wind, -17.2, -18, "← 2 м/с"},
        {"wind calm", SliderKind::wind, 0.9, 0, "штиль"},
        {"size down to a five", SliderKind::size, 72.4, 70, "×1,4"},
        {"size up to a five", SliderKind::size, 72.6, 75, "×1,4"}, // 1.45 is 1.4499… in binary,
        {"volume to whole", SliderKind::volume, 35.5, 36, "36 %"},
        {"volume silent", SliderKind::volume, 0.2, 0, "0 %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(snapSlider(c.kind, c.v), c.stored) << c.name;
        EXPECT_EQ(sliderText(c.kind, c.stored), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(SliderRowWidget, ClampsToItsRangeAndKeepsValueAndTextApart) {
    SliderRow row(QStringLiteral("Вітер"), -100, 100);
    EXPECT_EQ(row.size(), QSize(264, 46));
    EXPECT_EQ(row.slider->accessibleName(), QStringLiteral("Вітер"));
    std::vector<double> seen;
    drag(row, 250); // nothing to receive it yet: only the knob moves
    EXPECT_EQ(row.value(), 100);
    // Set only after the first drag, so the 100 reached there is missing from the list below.
    row.onChange = [&](double v) { seen.push_back(v); };
    drag(row, -250);
    drag(row, 17.25);
    // The handler gets the clamped -100 rather than the -250 asked for, and 17.25 unrounded:
    // snapping is left to whoever listens.
    EXPECT_EQ(seen, (std::vector<double>{-100, 17.25}));
    row.setText(QStringLiteral("x"));
    EXPECT_EQ(row.value(), 17.25);
    row.set(40, QStringLiteral("y"));
    EXPECT_EQ(row.value(), 40);
    EXPECT_EQ(row.valueLabel->text(), QStringLiteral("y"));
    // An owner may thus call set() from its own onChange handler to show the snapped value without
    // being called again.
    EXPECT_EQ(seen.size(), 2u) << "the owner's own value is not reported as a movement";
}

class SliderMenuTest : public AppTest {
protected:
    // A member of the derived fixture, so it and the rows it owns are destroyed before whatever
    // the base fixture holds.
    QMenu menu;
    // Index 0 is Сніжок and 1 is Снігопад. Needs make() to have run, since it reads the items
    // through app.
    bool marked(int preset) const { return app->presetItems()[size_t(preset)]->isChecked(); }
};

TEST_F(SliderMenuTest, DraggingStoresSnappedValuesAndMovesThePresetMark) {
    make().populate(menu);
    SliderRow* wind = rowOf(menu, QStringLiteral("Вітер"));
    SliderRow* size = rowOf(menu, QStringLiteral("Розмір сніжинок"));
    SliderRow* density = rowOf(menu, QStringLiteral("Густина"));
    ASSERT_TRUE(wind && size && density);

    drag(*wind, 16.9);
    EXPECT_EQ(settings.wind(), 16);
    // The label reads → 2 м/с for 16 as well as for 18, so the mark is what shows that the stored
    // value left the preset.
    EXPECT_FALSE(marked(1));
    drag(*wind, 17.2);
    EXPECT_EQ(settings.wind(), 18);
    EXPECT_EQ(wind->valueLabel->text(), QStringLiteral("→ 2 м/с"));
    EXPECT_TRUE(marked(1)) << "back on the values of Снігопад";

    drag(*size, 72.4);
    EXPECT_EQ(settings.size(), 70);
    drag(*size, 72.6);
    EXPECT_EQ(settings.size(), 75);
    EXPECT_EQ(size->valueLabel->text(), QStringLiteral("×1,4"));
    EXPECT_FALSE(marked(1));

    // A mark needs all three values to match after snapping: 22.3 becomes 22, 6.4 becomes 6 and 44
    // becomes 45.
    drag(*density, 22.3);
    drag(*wind, 6.4);
    drag(*size, 44);
    EXPECT_EQ(density->valueLabel->text(), QStringLiteral("22 %"));
    EXPECT_TRUE(marked(0)) << "Сніжок: 22, 6, 45";
    EXPECT_FALSE(marked(1));
}

TEST_F(SliderMenuTest, VolumeReachesThePlayerWithoutReapplyingState) {
    make().rebuildWindows();
    app->populate(menu);
    SpriteView& view = *app->overlays()[0]->view();
    // 7 serves as a sentinel: applying state would set the frame rate anew, so finding 7 at the
    // end shows that neither drag did so.
    view.setPreferredFramesPerSecond(7);
    SliderRow* volume = rowOf(menu, QStringLiteral("Гучність каміну"));
    ASSERT_NE(volume, nullptr);
    drag(*volume, 35.4);
    EXPECT_EQ(settings.fireVolume(), 35);
    EXPECT_EQ(volume->valueLabel->text(), QStringLiteral("35 %"));
    // The player follows the snapped 35, not the 35.4 of the knob.
    EXPECT_FLOAT_EQ(app->fireplace().volume(), Fireplace::mappedVolume(35));
    drag(*rowOf(menu, QStringLiteral("Густина")), 80);
    EXPECT_EQ(view.preferredFramesPerSecond(), 7) << "no slider applies state";
}

TEST_F(SliderMenuTest, PresetsStoreTheirValuesAndSwitchSnowOnOnlyWhenItWasOff) {
    make().rebuildWindows();
    SpriteView& view = *app->overlays()[0]->view();
    for (bool snowOn : {false, true}) {
        SCOPED_TRACE(snowOn ? "snow on" : "snow off");
        settings.setEnabled(snowOn);
        // Moves the rate off the preset's 22 on each pass; otherwise the second would start with
        // what the first had stored and prove nothing.
        settings.setRate(90);
        app->populate(menu);
        // Set after populate(), so that only the trigger below can change it.
        view.setPreferredFramesPerSecond(7);
        find(menu, QStringLiteral("Сніжок"))->trigger();
        EXPECT_EQ(settings.rate(), 22);
        EXPECT_EQ(settings.wind(), 6);
        EXPECT_EQ(settings.size(), 45);
        EXPECT_TRUE(settings.enabled());
        // With snow off at the start the 7 must be gone; with snow already on it must still be
        // there.
        EXPECT_EQ(view.preferredFramesPerSecond() != 7, !snowOn) << "state applied only when snow came on";
    }
}

// In this style a row is a plain item whose title carries the current value, and triggering it
// opens a panel with the real slider, which starts from the stored setting.
TEST_F(SliderMenuTest, ExportedMenuOffersRowsAsItemsThatOpenThePanel) {
    make().populate(menu, RowStyle::items);
    const std::vector<QString> rows{QStringLiteral("Густина: 55 %"), QStringLiteral("Вітер: → 2 м/с"),
                                    QStringLiteral("Розмір сніжинок: ×1,4"),
                                    QStringLiteral("Гучність каміну: 60 %")};
    for (const QString& t : rows) EXPECT_NE(find(menu, t), nullptr) << t.toStdString();
    EXPECT_TRUE(menu.findChildren<SliderRow*>().isEmpty());

    find(menu, QStringLiteral("Вітер: → 2 м/с"))->trigger();
    SliderPanel* panel = app->sliderPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->kind(), SliderKind::wind);
    EXPECT_EQ(panel->row()->value(), 18);
    EXPECT_EQ(panel->row()->valueLabel->text(), QStringLiteral("→ 2 м/с"));
    // 30.6 / 2 = 15.3 rounds to 15, so 30 is stored.
    drag(*panel->row(), 30.6);
    EXPECT_EQ(settings.wind(), 30);
    EXPECT_EQ(panel->row()->valueLabel->text(), QStringLiteral("→ 3,5 м/с"));
    panel->close();

    // The menu is filled again before the new title is looked up, as the value is part of the
    // item's text.
    app->populate(menu, RowStyle::items);
    EXPECT_NE(find(menu, QStringLiteral("Вітер: → 3,5 м/с")), nullptr);
    EXPECT_FALSE(app->presetItems()[1]->isChecked());
}

} // namespace
} // namespace snihoviia::testing
