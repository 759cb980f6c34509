#pragma once

#include "windows/ScreenMapping.h"
#include "windows/WinInfo.h"

#include <QByteArray>
#include <QRectF>

#include <optional>
#include <vector>

namespace snihoviia {

// What one report of the Shell extension says, front-most first, in Qt's units.
struct GnomeLayout {
    std::vector<RawWindow> windows;
    DesktopState desktop;
    // The top bar, where the shell shows it.
    std::optional<QRectF> topBar;
};

// Parses a report (the extension's GetWindows: windows bottom to top, monitors with
// their work areas, the top bar); nothing when it is not one. Windows off the active
// workspace and minimised ones are left out; a full-screen window with nothing in
// front of it clears its monitor.
std::optional<GnomeLayout> parseGnomeReport(const QByteArray& json, const std::vector<ScreenMapping>& screens);

} // namespace snihoviia
