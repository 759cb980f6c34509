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
    // then floating over tiled, most recently focused first within each.
    std::vector<RawWindow> windows;
    DesktopState desktop;
};

// Parses a get_tree reply. The compositor's layout coordinates are logical; each
// output maps onto the X screen that starts where it does, stretched to that screen's
// size (XWayland may count an output at scale 2 in logical or in device pixels), and
// then into Qt's units by `screens`. Nothing when the reply is not a tree.
std::optional<SwayLayout> parseSwayTree(const QByteArray& json, const std::vector<ScreenMapping>& screens);

} // namespace snihoviia
