// The controller's services on the real desktop.
#include "AppServices.h"
#include "x11/ScreenFrames.h"
#include "x11/ScreenSpriteView.h"
#include "x11/X11Hints.h"

#include "desktopbg/DesktopPicture.h"
#include "fireplace/Fireplace.h"
#include "wallpaper/WallpaperDialogs.h"
#include "wallpaper/WallpaperStore.h"
#include "wallpaper/WallpaperPicture.h"
#include "wallpaper/WallpaperWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <unistd.h>

namespace snihoviia {

// The last rectangle is left unnamed because this view needs only the screen and its frame.
std::unique_ptr<ScreenView> AppServices::x11View(QScreen* screen, const QRect& frame, const QRect&) {
    return ScreenSpriteView::overScreen(screen, frame);
}

// The lambdas keep a reference to source, so it must outlive the returned services and every copy
// of them.
AppServices AppServices::platform(X11WindowSource& source) {
    AppServices s;
    s.compositorRunning = [&source] { return source.compositorRunning(); };
    s.setScreens = [&source](std::vector<ScreenMapping> maps) { source.setScreens(std::move(maps)); };
    s.placeOverlays = [&source](const std::vector<ScreenView*>& views) {
        std::vector<uint32_t> ids;
        // A view of another kind has no X window id to give and is skipped, so the list can be
        // shorter than views, or empty.
        for (ScreenView* v : views)
            if (auto* x = dynamic_cast<ScreenSpriteView*>(v)) ids.push_back(static_cast<uint32_t>(x->winId()));
        source.setSnowWindows(std::move(ids), static_cast<int32_t>(getpid()));
    };
    s.makeFireplace = [] { return std::make_unique<Fireplace>(); };
    // The return type is spelled out because a lambda without it would return a copy of the whole
    // list instead of a reference to it.
    s.photos = []() -> const std::vector<Photo>& { return WallpaperStore::photos(); };
    // The frames are read anew at each call, so a window made after a change of screens gets the
    // frame of that moment.
    s.makeWallpaper = [](QScreen* screen) -> std::unique_ptr<WallpaperScreen> {
        // Where the server has the screen, which Qt does not always know (ScreenFrames.h).
        return std::make_unique<WallpaperWindow>(screen, ScreenFrames::read().frame(screen),
                                                 WindowStates{keepBelowOnAllDesktops, clearInputRegion});
    };
    s.makeDesktopWallpaper = [](Settings& settings) -> std::unique_ptr<DesktopWallpaper> {
        return std::make_unique<DesktopPicture>(settings);
    };
    // The free functions here and in showCredits are qualified, since members of the same names
    // would hide them inside this class.
    s.chooseOwnPhoto = [](Settings& settings, std::function<void()> applied) {
        snihoviia::chooseOwnPhoto(settings, std::move(applied));
    };
    s.showCredits = [](const std::vector<Photo>& photos) { snihoviia::showCredits(photos); };
    s.quit = [] { QCoreApplication::quit(); };
    // Shared, because a std::function must be copyable and so cannot hold a unique_ptr. Copies of
    // the services use the same Notifier, which lives until the last of them is gone.
    auto notifier = std::make_shared<Notifier>();
    s.notify = [notifier](const Notice& n) { notifier->notify(n); };
    // Asked afresh at each call, as a tray may appear after the program has started.
    s.trayShown = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return s;
}

} // namespace snihoviia
