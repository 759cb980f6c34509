#pragma once

#include "tray/Notifier.h"
#include "x11/X11WindowSource.h"
#include "wallpaper/WallpaperPlacement.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScreen;

namespace snihoviia {

class Fireplace;
class ScreenView;
class Settings;

// The platform under the controller. The program uses platform(); tests replace parts.
struct AppServices {
    // Whether a compositing manager runs: without one the overlays stay hidden.
    std::function<bool()> compositorRunning = [] { return true; };
    // False where the compositor would let the overlays take the clicks over every
    // window: then they stay hidden.
    bool overlaysAllowed = true;
    // Why not, for the user (WaylandSession.h).
    QString overlaysBarredWhy;
    // Where the user can lift the bar at once (GNOME: the Shell extension installed but
    // off), the notice's buttons and what they do.
    std::vector<std::pair<QString, QString>> overlaysBarredActions;
    std::function<void(const QString& key)> overlaysBarredAction;
    // A file whose presence means the bar was told already in this login session (in
    // the runtime folder); empty: told once per run.
    QString overlaysBarredMark;
    // Shows a desktop notification; none where there is no session bus.
    std::function<void(const Notice&)> notify;
    // Whether a tray shows the icon now.
    std::function<bool()> trayShown = [] { return true; };
    // Tells the window source how the screens map to X11 pixels.
    std::function<void(std::vector<ScreenMapping>)> setScreens = [](auto) {};
    // The view of the overlay of `screen` at `frame` (units of QScreen::geometry()) and
    // `native` (X11 pixels): an X11 window of its own unless the platform says otherwise.
    using MakeView = std::function<std::unique_ptr<ScreenView>(QScreen* screen, const QRect& frame, const QRect& native)>;
    MakeView makeView = x11View;
    static std::unique_ptr<ScreenView> x11View(QScreen* screen, const QRect& frame, const QRect& native);
    // Tells the window source which of the views are the overlays, to stack them right
    // above the topmost ordinary window.
    std::function<void(const std::vector<ScreenView*>&)> placeOverlays = [](auto&) {};
    // A button of the program's own that the desktop offers where no tray shows the
    // icon (GNOME Shell's top bar, through the extension): shown with the on or off
    // look, or hidden (nothing); its clicks open the menu. None where there is no such.
    std::function<void(std::optional<bool> on)> panelButton;
    std::function<std::unique_ptr<Fireplace>()> makeFireplace;
    // The photo collection, in catalogue order.
    std::function<const std::vector<Photo>&()> photos;
    // One screen's wallpaper window; none where they cannot be made.
    std::function<std::unique_ptr<WallpaperScreen>(QScreen*)> makeWallpaper = [](QScreen*) {
        return std::unique_ptr<WallpaperScreen>();
    };
    // The desktop's own background; none where it is not used.
    std::function<std::unique_ptr<DesktopWallpaper>(Settings&)> makeDesktopWallpaper;
    // The dialogs of the wallpaper submenu; `applied` runs once a choice was stored.
    std::function<void(Settings&, std::function<void()> applied)> chooseOwnPhoto = [](auto&, auto) {};
    std::function<void(const std::vector<Photo>&)> showCredits = [](auto&) {};
    std::function<void()> quit;
    // Start-up builds the tray icon and the D-Bus and X11 observers.
    bool statusItem = true;
    bool observers = true;

    // The real desktop: X11 through `source`, the audio device, the shipped photos.
    static AppServices platform(X11WindowSource& source);
};

} // namespace snihoviia
