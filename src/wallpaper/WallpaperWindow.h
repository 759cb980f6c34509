#pragma once

#include "WallpaperPicture.h"
#include "WallpaperPlacement.h"
#include "WindowStates.h"

#include <QPointer>
#include <QScreen>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace snihoviia {

class WallpaperView;

// One screen's wallpaper: a frameless, click-through window covering the screen, kept
// below every application window, on every desktop and out of taskbar and pager,
// showing a photo prepared for the screen's pixel size. Photos are prepared on the
// shared thread pool, one per screen at a time (PreparationQueue): a burst of screen
// changes decodes twice at most. Only the latest one asked for is ever shown. The first picture appears at once, every
// later change cross-fades over 0.6 s. Main thread only.
class WallpaperWindow : public WallpaperScreen {
  public:
    // Created hidden, covering `screen` and following its geometry; at `place` (in
    // the units of its geometry) where the caller knows better than Qt where it is;
    // `states` from the window system.
    explicit WallpaperWindow(QScreen* screen, std::optional<QRect> place = {}, WindowStates states = {});
    ~WallpaperWindow() override;
    WallpaperWindow(const WallpaperWindow&) = delete;
    WallpaperWindow& operator=(const WallpaperWindow&) = delete;

    // The photo last asked for: on screen, or still being prepared.
    std::optional<QUrl> current() const override { return picture_.current(); }
    // Asks for `location` and returns at once; it shows once prepared, unless something
    // else was asked for in the meantime. A photo that cannot be prepared leaves the
    // window as it was. No location hides the window and drops its picture.
    void show(const std::optional<QUrl>& location) override;
    // Hides the window for good; a photo still being prepared is dropped when it comes.
    void close() override;

    // What makes a buffer of a photo on the pool: WallpaperStore::surface unless a
    // test counts or slows it. Called with copies only, on a pool thread.
    using Preparation = std::function<std::optional<QImage>(const QUrl&, QSizeF)>;
    void setPreparation(Preparation preparation) { preparation_ = std::move(preparation); }

  private:
    void prepare(const WallpaperPicture::Request& request);
    void prepared(const WallpaperPicture::Request& request, std::optional<QImage> buffer);
    void orderFront();
    void followScreen();
    QSize pixels() const;
    QRect frame() const;

    WallpaperPicture picture_;
    std::unique_ptr<WallpaperView> view_;
    WindowStates states_;
    QPointer<QScreen> screen_;
    std::optional<QRect> place_;
    QSize requested_;            // the pixel size of the latest preparation
    Preparation preparation_;
    std::shared_ptr<char> life_; // preparations hold it weakly: gone, their result is dropped
    bool closed_ = false;
};

} // namespace snihoviia
