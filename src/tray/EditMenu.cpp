/*
 * Builds a menu whose actions call a slot by name on the focused widget, and lends those same
 * actions to top-level windows as they gain focus. The menu keeps owning the actions, so they
 * leave the windows when it is destroyed.
 */
#include "EditMenu.h"

#include <QApplication>
#include <QPointer>
#include <QWindow>

namespace snihoviia {

namespace {

// Text widgets (line edits, text edits, the file dialog's fields) have these slots.
void sendToFocus(const char* slot) {
    // The slot is looked up by name at run time: a focused widget without it is left as it was,
    // and Qt only logs a warning.
    if (QWidget* w = QApplication::focusWidget()) QMetaObject::invokeMethod(w, slot);
}

} // namespace

std::unique_ptr<QMenu> makeEditMenu() {
    auto menu = std::make_unique<QMenu>(QStringLiteral("Edit"));
    struct Item {
        const char16_t* title;
        const char* slot;
        QKeySequence key;
    };
    const Item items[] = {
        {u"Вирізати", "cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {u"Скопіювати", "copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {u"Вставити", "paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {u"Вибрати все", "selectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const Item& it : items) {
        QAction* a = menu->addAction(QString::fromUtf16(it.title));
        a->setShortcut(it.key);
        // The array is gone after return, but the slot names are string literals, so the copied
        // pointer stays valid.
        QObject::connect(a, &QAction::triggered, [slot = it.slot] { sendToFocus(slot); });
    }
    return menu;
}

void offerInFocusedWindows(QMenu& menu) {
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &menu,
                     [m = QPointer<QMenu>(&menu)](QWindow* focused) {
                         if (!m || !focused) return;
                         for (QWidget* w : QApplication::topLevelWidgets()) {
                             // A menu would show the actions as items of its own.
                             if (w->windowHandle() != focused || qobject_cast<QMenu*>(w)) continue;
                             // A window can gain focus many times; actions it already has are
                             // skipped.
                             for (QAction* a : m->actions())
                                 if (!w->actions().contains(a)) w->addAction(a);
                         }
                     });
}

} // namespace snihoviia
