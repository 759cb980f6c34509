#pragma once

#include <QMenu>

#include <memory>

namespace snihoviia {

// The "Edit" menu of the main menu: cut, copy, paste and select all with their
// standard keys, each sent to whatever widget has the keyboard focus at the time.
std::unique_ptr<QMenu> makeEditMenu();

// There is no menu bar to carry the keys, so every window of ours that takes the focus
// (a dialog) gets the menu's items as its own. A field that handles a key itself keeps it.
void offerInFocusedWindows(QMenu& menu);

} // namespace snihoviia
