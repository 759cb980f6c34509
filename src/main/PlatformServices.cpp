// The controller's services on the real desktop.
#include "AppServices.h"

#include "fireplace/Fireplace.h"
#include "wallpaper/WallpaperStore.h"

#include <QCoreApplication>

namespace snihoviia {

AppServices AppServices::platform(X11WindowSource& source) {
    AppServices s;
    s.compositorRunning = [&source] { return source.compositorRunning(); };
    s.setScreens = [&source](std::vector<ScreenMapping> maps) { source.setScreens(std::move(maps)); };
    s.makeFireplace = [] { return std::make_unique<Fireplace>(); };
    s.photos = []() -> const std::vector<Photo>& { return WallpaperStore::photos(); };
    s.quit = [] { QCoreApplication::quit(); };
    return s;
}

} // namespace snihoviia
