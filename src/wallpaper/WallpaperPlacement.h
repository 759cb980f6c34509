#pragma once

#include "Photo.h"

#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScreen;

namespace snihoviia {

class Settings;

// What the placement needs of one screen's wallpaper window.
class WallpaperScreen {
public:
    virtual ~WallpaperScreen() = default;
    // The photo it shows or is preparing.
    virtual std::optional<QUrl> current() const = 0;
    virtual void show(const std::optional<QUrl>& location) = 0;
    virtual void close() = 0;
};

// What the placement needs of the wallpaper shown through the desktop's own background,
// where a desktop window draws the desktop and no window of ours can go between its
// background and its icons.
class DesktopWallpaper {
public:
    virtual ~DesktopWallpaper() = default;
    // Which desktop draws the desktop window now; empty when none we can set.
    virtual QString drawingDesktop() = 0;
    // Whether that desktop may take our picture now (refused tells when it does not).
    virtual bool available() = 0;
    // Shows the photo at `location` once prepared; returns at once.
    virtual void show(const QUrl& location) = 0;
    // Puts the user's own background back now, also one an earlier run left behind.
    virtual void restore() = 0;
    // Called when the desktop did not take a picture after all; `forNow` when it could
    // not be asked yet and may take one a little later.
    std::function<void(bool forNow)> onRefused;
    // Called when the desktop was left as it is because the user's background could not
    // be kept, or our picture's file (`picture`) could not be written; `why` in words.
    std::function<void(bool picture, const QString& why)> onUnkept;
};

// Where the chosen wallpaper goes: through the desktop's own background where a
// desktop window draws the desktop (asked again a few times while that desktop is
// starting, and given up once it refuses), in windows of ours, one per screen,
// otherwise. The user's own background comes back when it ends. Main thread only.
class WallpaperPlacement {
public:
    using MakeScreen = std::function<std::unique_ptr<WallpaperScreen>(QScreen*)>;
    // `photos`: the collection, in catalogue order; `makeScreen` one screen's window
    // (none where it cannot be made); `desktop` the desktop's background, or none.
    WallpaperPlacement(Settings& settings, std::function<const std::vector<Photo>&()> photos,
                       MakeScreen makeScreen, std::unique_ptr<DesktopWallpaper> desktop);
    ~WallpaperPlacement();
    WallpaperPlacement(const WallpaperPlacement&) = delete;
    WallpaperPlacement& operator=(const WallpaperPlacement&) = delete;

    // Shows the wallpaper the settings choose, or takes it away.
    void apply();
    // The screens changed: the windows go; the next apply() makes them for the new ones.
    void closeWindows();
    // A desktop window came or went (a desktop that starts after us, or one that ends):
    // the wallpaper moves between our windows and the desktop's background.
    void desktopWindowsChanged();

    // Told when the desktop was left as it is and the wallpaper went into our windows
    // because the user's background could not be kept or our picture not written.
    std::function<void(bool picture, const QString& why)> onUnkept;

    const std::vector<std::unique_ptr<WallpaperScreen>>& windows() const { return windows_; }
    // The wallpaper goes through the desktop's own background now.
    bool onDesktop() const { return onDesktop_; }

private:
    Settings& settings_;
    std::function<const std::vector<Photo>&()> photos_;
    MakeScreen makeScreen_;
    std::vector<std::unique_ptr<WallpaperScreen>> windows_;
    std::unique_ptr<DesktopWallpaper> desktop_;
    bool onDesktop_ = false;       // the wallpaper shows through the desktop's background
    QString drawingDesktop_;       // which desktop drew the desktop window when last looked
    bool desktopRefused_ = false;  // … and it did not take our picture
    int desktopRetries_ = 0;       // … or could not yet be asked, this many times
    QTimer desktopRetry_;
};

} // namespace snihoviia
