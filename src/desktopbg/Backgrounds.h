#pragma once

#include "DesktopBackground.h"
#include "DesktopWindow.h"

#include <memory>

namespace snihoviia {

// The desktops whose background we can set, one file each.
std::unique_ptr<DesktopBackground> xfceBackground();
std::unique_ptr<DesktopBackground> mateBackground();
std::unique_ptr<DesktopBackground> cinnamonBackground();
std::unique_ptr<DesktopBackground> gnomeBackground();
// pcmanfm-qt keeps its settings per profile: the one it was started with (`--profile`).
std::unique_ptr<DesktopBackground> lxqtBackground(const QStringList& arguments);
std::unique_ptr<DesktopBackground> plasmaBackground();

// The desktop of `kind` (desktopKind()'s names), told about the desktop window's program
// where there is one; none for a kind we do not know.
std::unique_ptr<DesktopBackground> makeBackground(const QString& kind, const DesktopWindow* window = nullptr);

} // namespace snihoviia
