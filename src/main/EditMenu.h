#pragma once

#include <QMenu>

#include <memory>

namespace snihoviia {

// The "Edit" menu of the main menu: cut, copy, paste and select all with their
// standard keys, each sent to whatever widget has the keyboard focus at the time.
std::unique_ptr<QMenu> makeEditMenu();

} // namespace snihoviia
