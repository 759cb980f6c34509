/*
 * Runs the first enabled item whose whole shortcut equals the pressed key, closing the menu first;
 * other keys go to QMenu.
 */
#include "KeyedMenu.h"

#include <QKeyEvent>

namespace snihoviia {

void KeyedMenu::keyPressEvent(QKeyEvent* event) {
    const QKeySequence pressed(event->keyCombination());
    for (QAction* a : actions()) {
        if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
            close();
            a->trigger();
            return;
        }
    }
    QMenu::keyPressEvent(event);
}

} // namespace snihoviia
