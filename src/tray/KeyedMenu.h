#pragma once

#include <QMenu>

namespace snihoviia {

// A menu whose items answer to their keys while it is open. Qt activates an item's
// shortcut only through a visible menu bar or widget that holds the menu, and a
// popup from the tray has neither.
class KeyedMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace snihoviia
