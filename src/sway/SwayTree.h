#pragma once

#include "windows/ScreenMapping.h"
#include "windows/WinInfo.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace snihoviia {

// What one get_tree reply says about the screen, in the units of QScreen::geometry().
struct SwayLayout {
    // Windows on the outputs' visible workspaces, front-most first: full-screen ones,
    // then floating ones as sway stacks them, then tiled ones. A tabbed or stacked
    // container is one window, its title bars included, whichever tab it shows.
    std::vector<RawWindow> windows;
    DesktopState desktop;
};

// More windows than this on the shown workspaces is no desktop anyone works at; the
// front-most are kept, so that a hostile tree cannot make the snow's work grow without bound.
constexpr size_t maxSwayWindows = 512;

// Parses a get_tree reply. The compositor's layout coordinates are logical; each
// output maps onto the X screen that starts where it does, stretched to that screen's
// size (XWayland may count an output at scale 2 in logical or in device pixels), and
// then into Qt's units by `screens`. Nothing when the reply is not a tree.
std::optional<SwayLayout> parseSwayTree(const QByteArray& json, const std::vector<ScreenMapping>& screens);

} // namespace snihoviia
