// The edit menu, the message filter and Qt's own texts.
#include "tray/EditMenu.h"
#include "main/MessageFilter.h"
#include "main/QtTexts.h"
#include "main/SingleInstance.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

namespace snihoviia {
namespace {

// Exercises independent helpers through their public functions: the edit menu with real focused
// widgets, the message filter and the display key with plain strings, and Qt's own texts through
// an installed translator. The widget tests wait before they check, because the window system
// reports focus and visibility through events. Clipboard, focus and installed translators belong
// to the whole process, so what one test leaves there the next one finds.
TEST(EditMenu, FourItemsWithTheirKeysActOnTheFocusedField) {
    const auto menu = makeEditMenu();
    ASSERT_EQ(menu->title(), QStringLiteral("Edit"));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    const std::pair<const char*, QKeySequence> expected[] = {
        {"Вирізати", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Скопіювати", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Вставити", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Вибрати все", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i]->text(), QString::fromUtf8(expected[i].first));
        EXPECT_EQ(items[i]->shortcut(), expected[i].second);
    }

    QLineEdit field(QStringLiteral("сніг"));
    field.show();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &field; }, 2000));
    // Clears any selection the focus brought, so the one checked next can only come from the
    // action.
    field.deselect();
    items[3]->trigger(); // select all
    EXPECT_EQ(field.selectedText(), QStringLiteral("сніг"));
    // Cutting fills the clipboard that the paste below reads, so the order of these steps matters.
    items[0]->trigger(); // cut
    EXPECT_EQ(field.text(), QString());
    items[2]->trigger(); // paste
    EXPECT_EQ(field.text(), QStringLiteral("сніг"));
}

TEST(EditMenu, AWindowTakingTheFocusGetsTheEditItems) {
    const auto menu = makeEditMenu();
    offerInFocusedWindows(*menu);
    QWidget dialog;
    auto* field = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.actions().size() == 4; }, 2000))
        << dialog.actions().size();
    // The lists hold pointers, so equality means the window got the menu's own actions, not
    // copies, in the same order.
    EXPECT_EQ(dialog.actions(), menu->actions());
}

TEST(EditMenu, AMenuTakingTheFocusKeepsItsOwnItems) {
    const auto edit = makeEditMenu();
    offerInFocusedWindows(*edit);
    QMenu status;
    status.addAction(QStringLiteral("Сніг іде"));
    status.popup(QPoint(10, 10));
    QApplication::setActiveWindow(&status);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.isVisible(); }, 2000));
    // Nothing signals that items were not added, so the event loop runs a while for the focus
    // change to take effect.
    QTest::qWait(50);
    EXPECT_EQ(status.actions().size(), 1) << "the edit items would show as menu items";
    status.close();
}

TEST(MessageFilter, OnlyTheNoAudioServerComplaintIsKeptBack) {
    EXPECT_TRUE(isNoAudioServerNoise("PulseAudioService: pa_context_connect() failed"));
    EXPECT_FALSE(isNoAudioServerNoise("QObject::connect: No such signal"));
    EXPECT_FALSE(isNoAudioServerNoise(nullptr));
}

// The file dialog and the standard buttons speak Ukrainian like the menu.
TEST(QtTexts, QtsOwnButtonsAreUkrainian) {
    const QString english = QStringLiteral("Cancel");
    // Without a translation translate() hands back the source text, so the Ukrainian below must
    // come from installQtTexts().
    ASSERT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), english);
    QTranslator* texts = installQtTexts();
    ASSERT_NE(texts, nullptr) << "qt6-translations-l10n is missing";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Скасувати"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Open"));
    QCoreApplication::removeTranslator(texts);
    delete texts;
}

TEST(SingleInstance, OneClaimPerDisplayWhateverItsScreen) {
    // Only a dot after the colon starts a screen number: ":0.1" gives "0", while the dots of
    // "host.example.org:3" become underscores, since a dot would split a D-Bus name into further
    // elements.
    const struct {
        const char* display;
        const char* key;
    } cases[] = {
        {":0", "0"},
        {":0.1", "0"},
        {"localhost:10.0", "localhost_10"},
        {"host.example.org:3", "host_example_org_3"},
        {"unix:1", "1"}, // the local socket, as ":1"
        {"unix:351.0", "351"},
        {":07", "7"},
        {"", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SingleInstance::displayKey(QString::fromUtf8(c.display)), QString::fromUtf8(c.key)) << c.display;
    // An element of a D-Bus name may not begin with a digit; the prefix before the key keeps to
    // that.
    EXPECT_EQ(SingleInstance::busName(":1"), "ua.snihoviia.Snihoviia.Display_1");
}

} // namespace
} // namespace snihoviia
