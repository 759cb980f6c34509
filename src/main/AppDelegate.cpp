#include "AppDelegate.h"

#include "overlay/WindowTracker.h"
#include "overlay/X11WindowSource.h"
#include "scene/SnowScene.h"
#include "settings/Settings.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

namespace snihoviia {

AppDelegate::AppDelegate(Settings& settings, WindowTracker& tracker, X11WindowSource& source)
    : settings_(settings), tracker_(tracker), source_(source) {
    // Qt reports one screen change as several signals; rebuild once for them.
    rebuildSoon_.setSingleShot(true);
    rebuildSoon_.setInterval(0);
    connect(&rebuildSoon_, &QTimer::timeout, this, &AppDelegate::rebuildWindows);
    // A compositing manager started or ended later is noticed within a second.
    compositorTimer_.setInterval(1000);
    connect(&compositorTimer_, &QTimer::timeout, this, &AppDelegate::checkCompositor);
}

AppDelegate::~AppDelegate() {
    for (auto& o : overlays_) o->close();
}

void AppDelegate::start(const QStringList& args) {
    composited_ = source_.compositorRunning();
    if (!composited_) warnNoCompositor();
    rebuildWindows();
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &AppDelegate::screensChanged);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &AppDelegate::screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &AppDelegate::screensChanged);
    compositorTimer_.start();
    runDebugOptions(args);
}

bool AppDelegate::decorating() const {
    return !asleep_ && (settings_.enabled() || settings_.garlands() || settings_.fir());
}

void AppDelegate::watchScreens() {
    std::vector<ScreenMapping> maps;
    for (QScreen* s : QGuiApplication::screens()) {
        disconnect(s, nullptr, this, nullptr);
        connect(s, &QScreen::geometryChanged, this, &AppDelegate::screensChanged);
        connect(s, &QScreen::availableGeometryChanged, this, &AppDelegate::screensChanged);
        const QRect g = s->geometry();
        const double k = s->devicePixelRatio();
        maps.push_back({QRect(g.topLeft(), (QSizeF(g.size()) * k).toSize()), k});
    }
    source_.setScreens(std::move(maps));
}

void AppDelegate::screensChanged() { rebuildSoon_.start(); }

void AppDelegate::rebuildWindows() {
    for (auto& o : overlays_) o->close();
    overlays_.clear();
    watchScreens();
    for (QScreen* s : QGuiApplication::screens()) {
        auto o = std::make_unique<Overlay>(s, settings_, tracker_);
        connect(o.get(), &Overlay::exposureChanged, this, &AppDelegate::exposureChanged);
        overlays_.push_back(std::move(o));
    }
    applyState();
}

void AppDelegate::applyState() {
    const bool show = decorating() && composited_;
    for (auto& o : overlays_) {
        o->view()->setPreferredFramesPerSecond(settings_.eco() ? 30 : 60);
        if (show) {
            o->orderFront();
            // Qt reports exposure only once the server has mapped the window; a window
            // just shown counts as visible until it says otherwise.
            o->setAllowed(true);
        } else {
            o->setAllowed(false);
            o->orderOut();
        }
    }
    if (show) tracker_.wake();
}

void AppDelegate::exposureChanged(Overlay* overlay, bool exposed) {
    const bool visible = decorating() && composited_ && exposed;
    overlay->setAllowed(visible);
}

void AppDelegate::wentToSleep() {
    asleep_ = true;
    applyState();
}

void AppDelegate::wokeUp() {
    asleep_ = false;
    applyState();
}

void AppDelegate::spaceChanged() { tracker_.wake(); }

void AppDelegate::checkCompositor() {
    const bool now = source_.compositorRunning();
    if (now == composited_) return;
    composited_ = now;
    applyState();
    if (!now) warnNoCompositor();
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
