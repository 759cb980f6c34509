#pragma once

#include "AppServices.h"
#include "SnowNotice.h"
#include "StatusMenu.h"
#include "overlay/Overlay.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class QAction;

namespace snihoviia {

class DesktopWatcher;
class Fireplace;
class ScreenFrames;
class SessionWatcher;
class Settings;
class StatusItem;
class WindowTracker;

// The program's single top-level object: one overlay per screen, rebuilt when the
// screens change, shown and animated as the settings, sleep and the compositing
// manager allow; the fireplace, the wallpaper's placement, the tray icon, what the
// user chooses in its menu, and the diagnostic switches that act on the running
// program. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(Settings& settings, WindowTracker& tracker, AppServices services);
    ~AppDelegate() override;

    // Start-up after the exiting switches: edit menu, tray icon and menu, windows,
    // observers, then the diagnostic switches.
    void start(const QStringList& args);

    void rebuildWindows();
    void applyState();
    void screensChanged();
    // The overlay's window was exposed or hidden (Qt's stand-in for occlusion).
    void exposureChanged(Overlay* overlay, bool exposed);
    void wentToSleep();
    void wokeUp();
    void spaceChanged();
    // The window source saw windows or the desktop change: paused scenes look again.
    void windowsChanged();
    void updateStatusIcon();
    // Whether the overlays may show, and why not (for the notice, with the buttons that
    // lift the bar): the compositor's rules changed during the run.
    void setOverlaysAllowed(bool allowed, QString why, std::vector<std::pair<QString, QString>> actions = {});

    // What the user chose in the status menu (MenuActions.cpp).
    void toggleEnabled();
    void togglePileWindows();
    void togglePileBottom();
    void toggleGarlands();
    void toggleFir();
    void toggleFireplace();
    void toggleEco();
    void pickPreset(QAction* item);
    void shake();
    void quit();
    void sliderMoved(const Slider& slider, double stored);

    // Wallpapers (MenuActions.cpp).
    void applyWallpaper();
    void pickWallpaper(QAction* item);
    void chooseOwnPhoto();
    void showCredits();

    // Diagnostics (DebugOptions.cpp).
    void runDebugOptions(const QStringList& args);
    void snapshot(const QString& path);
    // How long after start-up "--snapshot" saves its picture; tests shorten it.
    int snapshotDelayMs = 7000;
    // How long after start-up the user is first told what keeps the snow or the icon
    // away: a compositor or a panel started with the session may still be coming.
    int noticeDelayMs = 8000;
    const SnowNotice& snowNotice() const { return notice_; }

    // Decorations wanted and not asleep; the overlays show only with a compositor too.
    bool decorating() const;
    bool asleep() const { return asleep_; }
    const std::vector<std::unique_ptr<Overlay>>& overlays() const { return overlays_; }
    const WallpaperPlacement& wallpaper() const { return *wallpaper_; }
    Fireplace& fireplace() const { return *fireplace_; }
    StatusMenu& menu() { return *menu_; }
    StatusItem* statusItem() const { return statusItem_.get(); }
    QMenu* editMenu() const { return editMenu_.get(); }
    Settings& settings() const { return settings_; }

private:
    void watchScreens(const ScreenFrames& frames);
    void watchSession();
    void checkCompositor();
    // New overlay windows for a compositing manager that took over (their scenes stay).
    void renewOverlayWindows();
    void placeOverlays();
    void warnNoCompositor();
    // Notes what keeps the snow from showing, for the tooltip and the notices.
    void noteHindrances();
    void noticesDue();
    // While a window manager replaces another the overlays send no frames: a
    // compositing manager drawing our frames in software may not find the time to
    // leave (muffin took up to a minute), and the new one waits for it.
    void managerChanging();
    void managerSettled();
    void settingsChanged();

    Settings& settings_;
    WindowTracker& tracker_;
    AppServices services_;
    std::unique_ptr<Fireplace> fireplace_;
    std::vector<std::unique_ptr<Overlay>> overlays_;
    std::unique_ptr<WallpaperPlacement> wallpaper_;
    bool asleep_ = false;
    bool composited_ = true;
    bool managerChanging_ = false;
    std::unique_ptr<QMenu> editMenu_;
    std::unique_ptr<StatusMenu> menu_;
    std::unique_ptr<StatusItem> statusItem_;
    SnowNotice notice_;
    QTimer noticeTimer_;
    std::unique_ptr<SessionWatcher> session_;
    std::unique_ptr<DesktopWatcher> desktop_;
    QTimer compositorTimer_;
    QTimer managerTimer_; // a new manager that never announces itself
    QTimer rebuildSoon_;
    QTimer debugTimer_;
};

} // namespace snihoviia
