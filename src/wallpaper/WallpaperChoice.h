#pragma once

#include "Photo.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace snihoviia {

class Settings;

// The controller's wallpaper decisions, kept apart from windows and dialogs so they can
// be run and checked without a desktop.

// Stores a wallpaper menu item's choice (a photo id, or the empty text for none).
// False, with nothing stored, when the item carries no text.
bool pickWallpaper(Settings& settings, const QVariant& represented);

// Stores the user's own picture: the path first, so the choice "custom" already sees it.
void storeOwnPhoto(Settings& settings, const QString& path);

// The credits dialog's lines: "title: author, license" per photo, one line break between.
QString creditsText(const std::vector<Photo>& photos);

// Wallpapers/CREDITS.txt in the resource folder, or nothing when there is no folder.
// Whether the file exists plays no part.
std::optional<QUrl> creditsLocation();

// Makes `wallpapers` show `location`. No location closes every window, in list order,
// and empties the list. Otherwise an empty list first gets one window per screen,
// `make(screen)` in screen order, and every window not already showing or preparing
// `location` is asked for it. A window offers `current()`, `show(location)`, `close()`.
template <class Window, class Screen, class Make>
void applyWallpaper(std::vector<std::unique_ptr<Window>>& wallpapers,
                    const std::optional<QUrl>& location, const std::vector<Screen>& screens,
                    Make make) {
    if (!location) {
        for (auto& w : wallpapers)
            w->close();
        wallpapers.clear();
        return;
    }
    if (wallpapers.empty())
        for (const Screen& s : screens)
            wallpapers.push_back(make(s));
    for (auto& w : wallpapers)
        if (w->current() != location) w->show(location);
}

} // namespace snihoviia
