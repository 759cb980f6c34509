// The controller's services on the real desktop.
#include "AppServices.h"
#include "x11/ScreenFrames.h"

#include "fireplace/Fireplace.h"
#include "wallpaper/WallpaperDialogs.h"
#include "wallpaper/WallpaperStore.h"
#include "wallpaper/WallpaperWindow.h"

#include <QCoreApplication>

namespace snihoviia {

namespace {

class ScreenWallpaper : public WallpaperScreen {
public:
    // Where the server has the screen, which Qt does not always know (ScreenFrames.h).
    explicit ScreenWallpaper(QScreen* screen) : window_(screen, ScreenFrames::read().frame(screen)) {}
    std::optional<QUrl> current() const override { return window_.current(); }
    void show(const std::optional<QUrl>& location) override { window_.show(location); }
    void close() override { window_.close(); }

private:
    WallpaperWindow window_;
};

} // namespace

AppServices AppServices::platform(X11WindowSource& source) {
    AppServices s;
    s.compositorRunning = [&source] { return source.compositorRunning(); };
    s.setScreens = [&source](std::vector<ScreenMapping> maps) { source.setScreens(std::move(maps)); };
    s.keepOnTop = [&source](std::vector<uint32_t> ids) { source.setKeptOnTop(std::move(ids)); };
    s.makeFireplace = [] { return std::make_unique<Fireplace>(); };
    s.photos = []() -> const std::vector<Photo>& { return WallpaperStore::photos(); };
    s.makeWallpaper = [](QScreen* screen) -> std::unique_ptr<WallpaperScreen> {
        return std::make_unique<ScreenWallpaper>(screen);
    };
    s.chooseOwnPhoto = [](Settings& settings, std::function<void()> applied) {
        snihoviia::chooseOwnPhoto(settings, std::move(applied));
    };
    s.showCredits = [](const std::vector<Photo>& photos) { snihoviia::showCredits(photos); };
    s.quit = [] { QCoreApplication::quit(); };
    return s;
}

} // namespace snihoviia
