/*
 * Turns settings, sleep, the compositor's state and screen changes into what is on screen: the
 * overlays, the wallpaper, the tray icon, and the fireplace beside them. The constructor fills
 * gaps in the services and wires menu and timers; start() then builds the tray icon and windows
 * and begins to listen. Most events set one flag and call applyState(), which works everything out
 * afresh from all the flags. Screen changes pass through a zero-length timer to rebuildWindows(),
 * which replaces every overlay and then applies the state too. Changes of other windows only wake
 * the tracker and make the overlays look again.
 */
#include "AppDelegate.h"

#include "x11/DesktopWatcher.h"
#include "tray/EditMenu.h"
#include "x11/ScreenFrames.h"
#include "SessionWatcher.h"
#include "tray/SliderPanel.h"
#include "tray/StatusItem.h"

#include "fireplace/Fireplace.h"
#include "windows/WindowTracker.h"
#include "scene/SnowScene.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>

namespace snihoviia {

AppDelegate::AppDelegate(Settings& settings, WindowTracker& tracker, AppServices services)
    : settings_(settings), tracker_(tracker), services_(std::move(services)),
      notice_([this](const Notice& n) {
          // Looked up at each notice, so without a notifier the notice is simply dropped.
          if (services_.notify) services_.notify(n);
      }) {
    fireplace_ = services_.makeFireplace ? services_.makeFireplace() : nullptr;
    // Covers both a missing factory and one that returned nothing; applyState() uses fireplace_
    // without a null check.
    if (!fireplace_) fireplace_ = std::make_unique<Fireplace>();
    if (!services_.quit) services_.quit = [] { QCoreApplication::quit(); };
    // Must be filled in before the wallpaper and the menu below receive the function. The empty
    // list is static because the function returns a reference, which has to outlive the call.
    if (!services_.photos)
        services_.photos = []() -> const std::vector<Photo>& {
            static const std::vector<Photo> none;
            return none;
        };
    wallpaper_ = std::make_unique<WallpaperPlacement>(
        settings_, services_.photos, services_.makeWallpaper,
        services_.makeDesktopWallpaper ? services_.makeDesktopWallpaper(settings_) : nullptr);
    // `picture` picks the sentence: true when the picture for the background could not be written,
    // false when no copy of the user's background could be kept. The reason is escaped because a
    // notification body may be read as markup.
    wallpaper_->onUnkept = [this](bool picture, const QString& why) {
        if (!services_.notify) return;
        Notice n;
        n.summary = QStringLiteral("Сніговія: тло стільниці не змінено");
        n.body = (picture ? QStringLiteral("Не вдалося записати картинку для тла стільниці (%1).")
                          : QStringLiteral("Не вдалося надійно зберегти копію вашого тла стільниці (%1), "
                                           "тож його не змінено."))
                     .arg(why.toHtmlEscaped()) +
                 QStringLiteral(" Шпалери показано у власному вікні Сніговії.");
        services_.notify(n);
    };
    MenuChoices choices;
    choices.toggleEnabled = [this] { toggleEnabled(); };
    choices.togglePileWindows = [this] { togglePileWindows(); };
    choices.togglePileBottom = [this] { togglePileBottom(); };
    choices.toggleGarlands = [this] { toggleGarlands(); };
    choices.toggleFir = [this] { toggleFir(); };
    choices.toggleFireplace = [this] { toggleFireplace(); };
    choices.toggleEco = [this] { toggleEco(); };
    choices.shake = [this] { shake(); };
    choices.quit = [this] { quit(); };
    choices.chooseOwnPhoto = [this] { chooseOwnPhoto(); };
    choices.showCredits = [this] { showCredits(); };
    choices.pickPreset = [this](QAction* item) { pickPreset(item); };
    choices.pickWallpaper = [this](QAction* item) { pickWallpaper(item); };
    choices.sliderMoved = [this](const Slider& slider, double stored) { sliderMoved(slider, stored); };
    menu_ = std::make_unique<StatusMenu>(settings_, services_.photos, std::move(choices));
    // Qt reports one screen change as several signals; rebuild once for them.
    rebuildSoon_.setSingleShot(true);
    // Zero waits only until control is back in the event loop, so a rebuild does not run inside
    // the screen signal that asked for it.
    rebuildSoon_.setInterval(0);
    connect(&rebuildSoon_, &QTimer::timeout, this, &AppDelegate::rebuildWindows);
    compositorTimer_.setInterval(1000); // ms
    connect(&compositorTimer_, &QTimer::timeout, this, &AppDelegate::checkCompositor);
    // The way out when no settled signal comes: ten seconds after the last managerChanging() the
    // timer calls managerSettled() itself, and the overlays may send frames again.
    managerTimer_.setSingleShot(true);
    managerTimer_.setInterval(10000); // ms
    connect(&managerTimer_, &QTimer::timeout, this, &AppDelegate::managerSettled);
    noticeTimer_.setSingleShot(true);
    connect(&noticeTimer_, &QTimer::timeout, this, &AppDelegate::noticesDue);
}

AppDelegate::~AppDelegate() {
    // The callback set in start() captures this object, while the source is reached through a
    // tracker we only refer to; left in place, it could call into a destroyed object.
    if (WindowSource* source = tracker_.source()) source->setOnChange({});
    for (auto& o : overlays_) o->close();
    // Ended here, while the other members still exist, instead of in the reverse order of their
    // declaration.
    wallpaper_.reset();
}

// The order counts. The reasons for a bar and composited_ have to be in place before
// rebuildWindows(), because the applyState() at its end reads the one and notes hindrances that
// use the other. The debug switches come last, when there are windows and observers for them to
// act on.
void AppDelegate::start(const QStringList& args) {
    // The exiting switches ran before the application object existed (main()).
    editMenu_ = makeEditMenu();
    offerInFocusedWindows(*editMenu_);
    if (services_.statusItem) {
        statusItem_ = std::make_unique<StatusItem>();
        connect(statusItem_.get(), &StatusItem::clicked, menu_.get(), &StatusMenu::popUp);
        menu_->populate(menu_->exported(), RowStyle::items);
        statusItem_->setHostMenu(&menu_->exported());
        updateStatusIcon();
        statusItem_->show();
    }
    notice_.setBarredWhy(services_.overlaysBarredWhy, services_.overlaysBarredActions, services_.overlaysBarredAction);
    notice_.setSessionMark(Hindrance::overlaysBarred, services_.overlaysBarredMark);
    composited_ = services_.compositorRunning();
    if (!composited_) warnNoCompositor();
    noticeTimer_.start(noticeDelayMs);
    rebuildWindows();
    if (WindowSource* source = tracker_.source()) source->setOnChange([this] { windowsChanged(); });
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &AppDelegate::screensChanged);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &AppDelegate::screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &AppDelegate::screensChanged);
    // With the observers off, desktop_ stays null and the check below falls back to polling.
    if (services_.observers) watchSession();
    // Told when the compositing manager changes; asked every second where it cannot be told.
    if (!desktop_ || !desktop_->watchesCompositor()) compositorTimer_.start();
    runDebugOptions(args);
}

void AppDelegate::watchSession() {
    session_ = std::make_unique<SessionWatcher>(SessionWatcher::systemBus(),
                                                SessionWatcher::sessionBus());
    connect(session_.get(), &SessionWatcher::wentToSleep, this, &AppDelegate::wentToSleep);
    connect(session_.get(), &SessionWatcher::wokeUp, this, &AppDelegate::wokeUp);
    desktop_ = std::make_unique<DesktopWatcher>();
    connect(desktop_.get(), &DesktopWatcher::desktopChanged, this, &AppDelegate::spaceChanged);
    // What the signal carries does not matter: checkCompositor() asks the service again and
    // compares.
    connect(desktop_.get(), &DesktopWatcher::compositorChanged, this, &AppDelegate::checkCompositor);
    connect(desktop_.get(), &DesktopWatcher::managerChanging, this, &AppDelegate::managerChanging);
    connect(desktop_.get(), &DesktopWatcher::managerSettled, this, &AppDelegate::managerSettled);
    // A compositor that finds our windows already mapped may leave them out (xfwm4
    // --replace does); one it sees created it composites.
    connect(desktop_.get(), &DesktopWatcher::compositorTookOver, this, &AppDelegate::renewOverlayWindows);
    connect(desktop_.get(), &DesktopWatcher::clientsChanged, this, [this] { wallpaper_->desktopWindowsChanged(); });
}

// Any one of snow, garlands or fir is enough. The fireplace does not count, since it needs no
// overlay.
bool AppDelegate::decorating() const {
    return !asleep_ && (settings_.enabled() || settings_.garlands() || settings_.fir());
}

void AppDelegate::watchScreens(const ScreenFrames& frames) {
    std::vector<ScreenMapping> maps;
    for (QScreen* s : QGuiApplication::screens()) {
        // This runs at every rebuild, often with the same QScreen objects. Without the disconnect
        // each run would add one more connection, and a single change of geometry would call
        // screensChanged() several times.
        disconnect(s, nullptr, this, nullptr);
        connect(s, &QScreen::geometryChanged, this, &AppDelegate::screensChanged);
        maps.push_back({frames.native(s), s->devicePixelRatio()});
    }
    services_.setScreens(std::move(maps));
}

void AppDelegate::screensChanged() { rebuildSoon_.start(); }

// Starts from nothing each time: the old overlays are closed and destroyed before the screens are
// read again, so no overlay is left for a screen that has gone.
void AppDelegate::rebuildWindows() {
    for (auto& o : overlays_) o->close();
    overlays_.clear();
    wallpaper_->closeWindows();
    // Where the server has the screens, which Qt does not always know (ScreenFrames.h).
    const ScreenFrames frames = ScreenFrames::read();
    watchScreens(frames);
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect frame = frames.frame(s);
        auto o = std::make_unique<Overlay>(s, settings_, tracker_, frame, services_.makeView(s, frame, frames.native(s)));
        connect(o.get(), &Overlay::exposureChanged, this, &AppDelegate::exposureChanged);
        overlays_.push_back(std::move(o));
    }
    // The window source learns of the new views before applyState() brings them to the front.
    placeOverlays();
    applyState();
    applyWallpaper();
}

// Hands out bare pointers to views the overlays own, so it has to run again whenever overlays_ is
// refilled.
void AppDelegate::placeOverlays() {
    std::vector<ScreenView*> views;
    for (const auto& o : overlays_) views.push_back(o->view());
    services_.placeOverlays(views);
}

void AppDelegate::renewOverlayWindows() {
    for (auto& o : overlays_) o->renewWindow();
    // The windows are new although the overlays are the same, so the placement is told again.
    placeOverlays();
}

// The one place that decides whether overlays show. It can be called at any time, as it keeps no
// memory of the last result. Showing and animating are separate: while a manager is changing, the
// windows stay up but setAllowed(false) holds their frames back.
void AppDelegate::applyState() {
    const bool show = decorating() && composited_ && services_.overlaysAllowed;
    for (auto& o : overlays_) {
        o->view()->setPreferredFramesPerSecond(settings_.eco() ? 30 : 60);
        if (show) {
            // Qt reports exposure only once the server has mapped a window, so a window
            // just shown counts as visible until it says otherwise.
            const bool wasShown = o->view()->shownOnScreen();
            // wasShown has to be read before this call, which changes it. A window coming up now
            // is allowed at once; one already up and fully covered has wasShown true and
            // exposedOnScreen() false, and stays paused.
            o->orderFront();
            o->setAllowed(!managerChanging_ && (!wasShown || o->view()->exposedOnScreen()));
        } else {
            o->setAllowed(false);
            o->orderOut();
        }
    }
    if (show) tracker_.wake();
    // Outside the `show` test on purpose: the fire depends on sleep and its own setting, not on a
    // compositor.
    fireplace_->setOn(!asleep_ && settings_.fireplace(), settings_.fireVolume());
    noteHindrances();
}

void AppDelegate::noteHindrances() {
    // Said only while the user wants something on screen (asleep nobody looks).
    const bool wanted = decorating();
    // At most one of the two is noted. With the overlays barred and no compositor either, only the
    // bar is told, since a compositor alone would not bring the snow back.
    notice_.set(Hindrance::overlaysBarred, wanted && !services_.overlaysAllowed);
    notice_.set(Hindrance::noCompositor, wanted && services_.overlaysAllowed && !composited_);
    // Comes after the notes, because the icon's tooltip is taken from them.
    updateStatusIcon();
}

void AppDelegate::noticesDue() {
    // Asked only once the start-up delay is over. The note is set before setDue(), so it is among
    // those told.
    if (statusItem_ && !services_.trayShown()) {
        std::fputs("snihoviia: no system tray shows the icon on this desktop, so its menu cannot be "
                   "reached\n",
                   stderr);
        std::fflush(stderr);
        notice_.set(Hindrance::noTray, true);
    }
    notice_.setDue();
}

void AppDelegate::exposureChanged(Overlay* overlay, bool exposed) {
    const auto mine = std::find_if(overlays_.begin(), overlays_.end(),
                                   [overlay](const auto& o) { return o.get() == overlay; });
    // An overlay no longer in the list is ignored; only its address has been compared up to here.
    // The condition below must stay in step with applyState(), or a change of exposure would start
    // frames that the state forbids.
    if (mine == overlays_.end()) return;
    overlay->setAllowed(decorating() && composited_ && services_.overlaysAllowed && !managerChanging_ && exposed);
}

void AppDelegate::wentToSleep() {
    // Stops the fire as well as the overlays, as applyState() tests the flag for both.
    asleep_ = true;
    applyState();
}

void AppDelegate::wokeUp() {
    asleep_ = false;
    applyState();
}

void AppDelegate::spaceChanged() { windowsChanged(); }

void AppDelegate::windowsChanged() {
    tracker_.wake();
    for (auto& o : overlays_) o->recheck();
}

void AppDelegate::updateStatusIcon() {
    if (statusItem_) {
        statusItem_->setOn(settings_.enabled());
        statusItem_->setNote(notice_.tooltip());
    }
    // The desktop's own button stands in where no tray would show the icon.
    if (services_.panelButton) {
        // An icon shown over D-Bus needs no system tray, so the button is offered only when there
        // is no icon at all, or one that is not over D-Bus and finds no tray. With a working icon
        // the button gets nothing and hides.
        const bool noTray = !statusItem_ || (!statusItem_->overDBus() && !QSystemTrayIcon::isSystemTrayAvailable());
        services_.panelButton(noTray ? std::optional<bool>(settings_.enabled()) : std::nullopt);
    }
}

void AppDelegate::setOverlaysAllowed(bool allowed, QString why, std::vector<std::pair<QString, QString>> actions) {
    services_.overlaysBarredWhy = why;
    services_.overlaysBarredActions = std::move(actions);
    // The reason is renewed even when `allowed` stays the same, as the cause of a bar may change
    // while the bar remains. It also precedes applyState(), which notes the hindrance. `why` was
    // copied above, so it can be moved here.
    notice_.setBarredWhy(std::move(why), services_.overlaysBarredActions, services_.overlaysBarredAction);
    if (services_.overlaysAllowed == allowed) return;
    services_.overlaysAllowed = allowed;
    applyState();
}

void AppDelegate::checkCompositor() {
    const bool now = services_.compositorRunning();
    // The timer and the watcher may both lead here; without a change nothing is redone and the
    // warning is not repeated.
    if (now == composited_) return;
    composited_ = now;
    applyState();
    if (!now) warnNoCompositor();
}

void AppDelegate::managerChanging() {
    managerChanging_ = true;
    // A second change while one is under way starts the ten seconds again.
    managerTimer_.start();
    applyState();
}

void AppDelegate::managerSettled() {
    // The watcher's signal and the timer can both arrive; whichever is second finds the flag down
    // and does nothing.
    if (!managerChanging_) return;
    managerChanging_ = false;
    managerTimer_.stop();
    applyState();
}

// Without a compositing manager a translucent window shows black over everything
// below it, so the overlays stay hidden; said once each time it goes away.
void AppDelegate::warnNoCompositor() {
    std::fputs("snihoviia: no compositing manager is running, so the snow stays hidden "
               "(it would turn the screen black); it appears once one starts\n",
               stderr);
    std::fflush(stderr);
}

} // namespace snihoviia
