// Slider rows: snapping, texts, preset marks while dragging, the volume reaching the
// player, the panel that stands in for rows in an exported menu, and presets.
#include "AppFixture.h"

#include "tray/SliderPanel.h"
#include "tray/SliderRow.h"
#include "tray/SliderRows.h"
#include "tray/TabularLabel.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>

#include <QLabel>
#include <QSlider>
#include <QWidgetAction>

namespace snihoviia::test {
namespace {

// Null when the title is not found, when the item is a plain action, or when its widget is
// something other than a slider row. The action keeps the row.
SliderRow* rowOf(const QMenu& menu, const QString& title) {
    auto* a = qobject_cast<QWidgetAction*>(find(menu, title));
    return a ? qobject_cast<SliderRow*>(a->defaultWidget()) : nullptr;
}

// Moves the knob as a hand would: the slider reports the new position.
void drag(SliderRow& row, double v) { row.slider->setValue(int(std::lround(v * SliderRow::stepsPerUnit))); }

TEST(SliderSnap, KnobPositionsBecomeTheStepsTheSettingsUse) {
    struct Case {
        const char* name;
        const Slider* slider;
        double v;
        double stored;
        const char* text;
    };
    // Wind goes in steps of 2: 17.2 is 8.6 steps, so 9, stored as 18; 16.9 is 8.45 steps, so 8,
    // stored as 16. Size goes in fives: 72.4 is 14.48 steps and gives 70, 72.6 is 14.52 and gives
    // 75.
    const Case cases[] = {
        {"density to whole", &sliders::density, 54.5, 55, "55 %"},
        {"density just below a half", &sliders::density, 54.49, 54, "54 %"},
        {"wind up to the even step", &sliders::wind, 17.2, 18, "→ 2 м/с"},
        {"wind down to the even step", &sliders::wind, 16.9, 16, "→ 2 м/с"},
        {"wind to the left", &sliders::wind, -17.2, -18, "← 2 м/с"},
        {"wind calm", &sliders::wind, 0.9, 0, "штиль"},
        {"size down to a five", &sliders::size, 72.4, 70, "×1,4"},
        {"size up to a five", &sliders::size, 72.6, 75, "×1,4"}, // 1.45 is 1.4499… in binary,
        {"volume to whole", &sliders::volume, 35.5, 36, "36 %"},
        {"volume silent", &sliders::volume, 0.2, 0, "0 %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.slider->snap(c.v), c.stored) << c.name;
        // The text is made from the stored value, not from the raw position, so the label agrees
        // with what the settings hold.
        EXPECT_EQ(c.slider->text(c.stored), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(SliderRowWidget, ClampsToItsRangeAndKeepsValueAndTextApart) {
    SliderRow row(QStringLiteral("Вітер"), -100, 100);
    EXPECT_EQ(row.size(), QSize(264, 46));
    EXPECT_EQ(row.slider->accessibleName(), QStringLiteral("Вітер"));
    std::vector<double> seen;
    // `onChange` is still empty here, and the row must not call it. 250 is held at the upper end,
    // 100.
    drag(row, 250); // nothing to receive it yet: only the knob moves
    EXPECT_EQ(row.value(), 100);
    row.onChange = [&](double v) { seen.push_back(v); };
    drag(row, -250);
    // The row reports the position unsnapped; snapping is left to its owner. For 17.25 to come
    // back exactly, `stepsPerUnit` must turn quarters into whole slider steps.
    drag(row, 17.25);
    EXPECT_EQ(seen, (std::vector<double>{-100, 17.25}));
    row.setText(QStringLiteral("x"));
    EXPECT_EQ(row.value(), 17.25);
    // `set()` moves the knob and the text together but must stay silent, or an owner writing a
    // value back would be called by its own change.
    row.set(40, QStringLiteral("y"));
    EXPECT_EQ(row.value(), 40);
    EXPECT_EQ(row.valueLabel->text(), QStringLiteral("y"));
    EXPECT_EQ(seen.size(), 2u) << "the owner's own value is not reported as a movement";
}

// The leftmost inked column of what the row's value label shows for `text`.
int inkStart(SliderRow& row, const QString& text) {
    // The text stays on the row afterwards. Columns are the outer loop, so the first hit is the
    // leftmost one; -1 means no ink at all.
    row.setText(text);
    QImage img(row.valueLabel->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Only children are drawn, no window background, so what is opaque in the cleared image is the
    // glyphs. The threshold of 60 passes over the faintest antialiased edges.
    row.valueLabel->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qAlpha(img.pixel(x, y)) > 60) return x;
    return -1;
}

// The value text is right-aligned; texts that begin with the same glyph and differ only
// in their digits must begin at the same place, or the text jumps as the knob moves.
// Cantarell, GNOME's interface font, has proportional digits ("1" is much narrower
// than "5"), so it shows the jump where the usual fonts here would hide it.
TEST(SliderRowWidget, ValueDigitsKeepOneWidthInAProportionalFont) {
    const QFont was = QApplication::font();
    QFont cantarell(QStringLiteral("Cantarell"));
    // `QFont` would repeat the requested name even with the font missing; `QFontInfo` tells which
    // one was really matched.
    ASSERT_EQ(QFontInfo(cantarell).family(), QStringLiteral("Cantarell"))
        << "fonts-cantarell (scripts/install-deps) is missing";
    const QFontMetricsF m(cantarell);
    ASSERT_GT(m.horizontalAdvance(u'5'), m.horizontalAdvance(u'1') + 0.5)
        << "the font has tabular digits of its own";
    // The application font is shared by every test in the process, so it is changed only while the
    // row is built, and after the assertions above that could leave early.
    QApplication::setFont(cantarell);
    SliderRow row(QStringLiteral("Густота"), 5, 100);
    QApplication::setFont(was);
    EXPECT_EQ(QFontInfo(row.valueLabel->font()).family(), QStringLiteral("Cantarell"))
        << "the interface font is kept";
    // Both texts of a pair have the same number of characters: in right-aligned text an extra
    // digit would rightly move the start.
    const std::pair<const char*, const char*> pairs[] = {
        {"55 %", "51 %"}, {"11 %", "15 %"}, {"100 %", "188 %"},
        {"→ 2 м/с", "→ 8 м/с"}, {"×1,4", "×0,4"}, {"← 10 м/с", "← 16 м/с"},
    };
    for (const auto& [a, b] : pairs) {
        const int at = inkStart(row, QString::fromUtf8(a)), bt = inkStart(row, QString::fromUtf8(b));
        // Without this, two empty renderings would both give -1 and pass as equal.
        ASSERT_GE(at, 0) << a;
        EXPECT_EQ(at, bt) << a << " starts at " << at << ", " << b << " at " << bt;
    }
    // The text still ends 16 px before the row's edge, where the label ends.
    row.setText(QStringLiteral("55 %"));
    const double w = TabularLabel::tabularWidth(QFontMetricsF(row.valueLabel->font()), "55 %");
    // Right-aligned text starts at the label's width less its own width. The tolerance takes up
    // the blank space beside the first glyph and rounding to whole pixels.
    EXPECT_NEAR(inkStart(row, QStringLiteral("55 %")), row.valueLabel->width() - w, 2.5);
}

class SliderMenuTest : public AppTest {
protected:
    QMenu menu;
    // The number is the place in `presetItems()`: 0 is Сніжок, 1 is Снігопад.
    bool marked(int preset) const { return app->menu().presetItems()[size_t(preset)]->isChecked(); }
};

TEST_F(SliderMenuTest, DraggingStoresSnappedValuesAndMovesThePresetMark) {
    make().menu().populate(menu);
    SliderRow* wind = rowOf(menu, QStringLiteral("Вітер"));
    SliderRow* size = rowOf(menu, QStringLiteral("Розмір сніжинок"));
    SliderRow* density = rowOf(menu, QStringLiteral("Густина"));
    ASSERT_TRUE(wind && size && density);

    // The fresh settings match Снігопад, with wind 18. Snapping to 16 takes the mark away though
    // the label reads the same for both, since the mark follows stored numbers and not texts.
    drag(*wind, 16.9);
    EXPECT_EQ(settings.wind(), 16);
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

    // The three snap to 22, 6 and 45 (44 is 8.8 steps of five, so 9). A preset is marked only when
    // all of its values match, so the mark comes with the last drag.
    drag(*density, 22.3);
    drag(*wind, 6.4);
    drag(*size, 44);
    EXPECT_EQ(density->valueLabel->text(), QStringLiteral("22 %"));
    EXPECT_TRUE(marked(0)) << "Сніжок: 22, 6, 45";
    EXPECT_FALSE(marked(1));
}

TEST_F(SliderMenuTest, VolumeReachesThePlayerWithoutReapplyingState) {
    // The overlays have to exist before the first one's view is taken below.
    make().rebuildWindows();
    app->menu().populate(menu);
    SpriteView& view = *app->overlays()[0]->view();
    // 7 serves as a marker: applying state would set the frame rate anew and wipe it out.
    view.setPreferredFramesPerSecond(7);
    SliderRow* volume = rowOf(menu, QStringLiteral("Гучність каміну"));
    ASSERT_NE(volume, nullptr);
    drag(*volume, 35.4);
    EXPECT_EQ(settings.fireVolume(), 35);
    EXPECT_EQ(volume->valueLabel->text(), QStringLiteral("35 %"));
    // The player gets the stored 35 after mapping, not the raw 35.4 of the knob.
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
        // Any density other than the preset's 22 will do; in the second round wind and size
        // already hold the preset's values, so only this one shows that they are stored again.
        settings.setRate(90);
        app->menu().populate(menu);
        // Set last, after the settings and the menu are ready, so that only the trigger can change
        // it.
        view.setPreferredFramesPerSecond(7);
        find(menu, QStringLiteral("Сніжок"))->trigger();
        EXPECT_EQ(settings.rate(), 22);
        EXPECT_EQ(settings.wind(), 6);
        EXPECT_EQ(settings.size(), 45);
        EXPECT_TRUE(settings.enabled());
        // With snow off the preset applies state and the 7 is gone; with snow on the 7 must
        // survive.
        EXPECT_EQ(view.preferredFramesPerSecond() != 7, !snowOn) << "state applied only when snow came on";
    }
}

TEST_F(SliderMenuTest, ExportedMenuOffersRowsAsItemsThatOpenThePanel) {
    make().menu().populate(menu, RowStyle::items);
    const std::vector<QString> rows{QStringLiteral("Густина: 55 %"), QStringLiteral("Вітер: → 2 м/с"),
                                    QStringLiteral("Розмір сніжинок: ×1,4"),
                                    QStringLiteral("Гучність каміну: 60 %")};
    for (const QString& t : rows) EXPECT_NE(find(menu, t), nullptr) << t.toStdString();
    EXPECT_TRUE(menu.findChildren<SliderRow*>().isEmpty());

    find(menu, QStringLiteral("Вітер: → 2 м/с"))->trigger();
    SliderPanel* panel = app->menu().sliderPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Addresses are compared: the panel refers to the shared wind slider itself, not to a copy.
    EXPECT_EQ(&panel->slider(), &sliders::wind);
    // The value is checked besides the text because 16 would also read → 2 м/с.
    EXPECT_EQ(panel->row()->value(), 18);
    EXPECT_EQ(panel->row()->valueLabel->text(), QStringLiteral("→ 2 м/с"));
    drag(*panel->row(), 30.6);
    EXPECT_EQ(settings.wind(), 30);
    EXPECT_EQ(panel->row()->valueLabel->text(), QStringLiteral("→ 3,5 м/с"));
    panel->close();

    // The items take their texts when the menu is filled, so it is filled again to show the wind
    // of 30, which also no longer fits Снігопад.
    app->menu().populate(menu, RowStyle::items);
    EXPECT_NE(find(menu, QStringLiteral("Вітер: → 3,5 м/с")), nullptr);
    EXPECT_FALSE(app->menu().presetItems()[1]->isChecked());
}

} // namespace
} // namespace snihoviia::test
