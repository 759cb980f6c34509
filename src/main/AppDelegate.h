#pragma once

#include "AppServices.h"
#include "SnowNotice.h"
#include "tray/KeyedMenu.h"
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
class SliderPanel;
class SliderRow;
class StatusItem;
class WindowTracker;
enum class SliderKind;

// How populate() offers the sliders: as slider rows inside the menu (our own popup),
// or as plain items that open the row in a small panel (a menu a tray host shows
// by itself over D-Bus, which drops custom widgets).
enum class RowStyle { widgets, items };

// The program's single top-level object: one overlay per screen, rebuilt when the
// screens change, shown and animated as the settings, sleep and the compositing
// manager allow; the fireplace, the wallpaper windows, the tray icon and its menu,
// and the diagnostic switches that act on the running program. Main thread only.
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

    // The status menu (StatusMenu.cpp).
    void populate(QMenu& menu, RowStyle style = RowStyle::widgets);
    void menuNeedsUpdate(QMenu* menu);
    void addQuit(QMenu& menu);
    // Rebuilds our own menu and pops it up at `where` (global coordinates).
    void popUpStatusMenu(QPoint where);

    // Menu actions (MenuActions.cpp).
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
    void sliderMoved(SliderKind kind, double v, QPointer<SliderRow> row);
    void openSliderPanel(SliderKind kind, QPoint where);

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
    const std::vector<std::unique_ptr<WallpaperScreen>>& wallpapers() const { return wallpapers_; }
    // The wallpaper goes through the desktop's own background now.
    bool wallpaperOnDesktop() const { return onDesktop_; }
    Fireplace& fireplace() const { return *fireplace_; }
    const std::vector<QPointer<QAction>>& presetItems() const { return presetItems_; }
    StatusItem* statusItem() const { return statusItem_.get(); }
    QMenu& statusMenu() { return statusMenu_; }
    QMenu& hostMenu() { return hostMenu_; }
    SliderPanel* sliderPanel() const { return panel_.get(); }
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
    void refreshPresetMarks();
    void addSliderRow(QMenu& menu, SliderKind kind, RowStyle style);
    void addWallpaperMenu(QMenu& menu);
    void desktopWindowsChanged();
    void settingsChanged();

    Settings& settings_;
    WindowTracker& tracker_;
    AppServices services_;
    std::unique_ptr<Fireplace> fireplace_;
    std::vector<std::unique_ptr<Overlay>> overlays_;
    std::vector<std::unique_ptr<WallpaperScreen>> wallpapers_;
    std::unique_ptr<DesktopWallpaper> desktopWallpaper_;
    bool onDesktop_ = false;       // the wallpaper shows through the desktop's background
    QString drawingDesktop_;       // which desktop drew the desktop window when last looked
    bool desktopRefused_ = false;  // … and it did not take our picture
    int desktopRetries_ = 0;       // … or could not yet be asked, this many times
    QTimer desktopRetry_;
    std::vector<QPointer<QAction>> presetItems_;
    bool asleep_ = false;
    bool composited_ = true;
    bool managerChanging_ = false;
    std::unique_ptr<QMenu> editMenu_;
    KeyedMenu statusMenu_; // our own, with slider rows; popped up when the icon is clicked
    KeyedMenu hostMenu_;   // plain items, for hosts that show only the menu we export
    std::unique_ptr<StatusItem> statusItem_;
    SnowNotice notice_;
    QTimer noticeTimer_;
    std::unique_ptr<SliderPanel> panel_;
    std::unique_ptr<SessionWatcher> session_;
    std::unique_ptr<DesktopWatcher> desktop_;
    QTimer compositorTimer_;
    QTimer managerTimer_; // a new manager that never announces itself
    QTimer rebuildSoon_;
    QTimer hostMenuSoon_;
    QTimer debugTimer_;
};

} // namespace snihoviia
