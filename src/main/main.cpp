#include "AppDelegate.h"
#include "EarlySwitches.h"
#include "MessageFilter.h"
#include "QtTexts.h"
#include "QuitSignals.h"
#include "SessionBus.h"
#include "SingleInstance.h"
#include "WaylandSession.h"

#include "gnome/GnomeWindowSource.h"
#include "gnome/ShellExtensions.h"
#include "fireplace/AudioOutput.h"
#include "kwin/KWinWindowSource.h"
#include "sway/SwayWindowSource.h"
#include "wayland/LayerView.h"
#include "wayland/WaylandDisplay.h"
#include "windows/WindowTracker.h"
#include "x11/ScreenSpriteView.h"
#include "x11/X11WindowSource.h"
#include "settings/Settings.h"
#include "tray/StatusIcon.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <malloc.h>

namespace {

QStringList argumentList(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Qt aborts when its display cannot be opened; say it in one line instead.
// A connection to the display, or none. Held until Qt's own connection stands: an X
// server with no other client resets when its last client leaves, and Qt connecting
// during that reset aborts the program.
struct DisplayProbe {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~DisplayProbe() { xcb_disconnect(c); }
    bool reachable() const { return !xcb_connection_has_error(c); }
};

// The notice's button where the extension is only off.
std::vector<std::pair<QString, QString>> enableOffer(const snihoviia::SessionFacts& facts) {
    if (facts.gnomeExtension != snihoviia::ExtensionState::off) return {};
    return {{QStringLiteral("enable"), QStringLiteral("Увімкнути розширення")}};
}

} // namespace

int main(int argc, char** argv) {
    using namespace snihoviia;
#if defined(__GLIBC__)
    // Blocks of a megabyte and more (decoded photos, wallpaper buffers, the fire loop)
    // are mapped on their own and go back to the system when freed. glibc would
    // otherwise raise this bound after the first such frees and keep later ones in the
    // pool threads' heaps, which malloc_trim does not shrink: a few screen changes
    // under a large photo left a hundred megabytes resident for good.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    const QStringList args = argumentList(argc, argv);
    if (const auto status = runEarlySwitches(args)) return *status;

    // The window list and the overlays are X11's; under Wayland this goes through
    // XWayland, but for the snow where the compositor offers a layer shell.
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::optional<DisplayProbe> probe{std::in_place};
    if (!probe->reachable()) {
        const char* d = std::getenv("DISPLAY");
        const bool wayland = sessionFromEnvironment([](const char* n) { return qgetenv(n); }).wayland;
        std::fprintf(stderr, "snihoviia: cannot open the X display %s%s\n",
                     d && *d ? d : "(DISPLAY is not set)",
                     wayland ? "; this Wayland session needs XWayland" : "");
        return 1;
    }

    installMessageFilter();
    QApplication app(argc, argv);
    probe.reset();
    startNoSessionBus();
    QApplication::setApplicationName(QStringLiteral("snihoviia"));
    QApplication::setApplicationDisplayName(QStringLiteral("Сніговія"));
    // An accessory: no main window, and closing a dialog does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    installQtTexts();
    quitOnSignals();

    // A second start on the same desktop would double the snow and the tray icon.
    const QString display = qEnvironmentVariable("DISPLAY");
    auto claim = SingleInstance::claim(display);
    switch (claim.outcome) {
    case SingleInstance::Outcome::Ours: break;
    case SingleInstance::Outcome::Taken:
        // Started again from the applications menu: the menu is what the user is after,
        // also where no tray shows the icon.
        std::fprintf(stderr, "snihoviia: Сніговія is already running on this desktop; %s\n",
                     SingleInstance::askToShowMenu(display) ? "its menu is opened at the pointer"
                                                            : "it did not answer");
        return 0;
    case SingleInstance::Outcome::Failed:
        std::fprintf(stderr, "snihoviia: cannot make sure Сніговія runs only once on this desktop: %s\n",
                     claim.why.toLocal8Bit().constData());
        return 1;
    }
    const std::unique_ptr<SingleInstance> instance = std::move(claim.instance);

    X11WindowSource x11;
    SessionFacts facts = sessionFromEnvironment([](const char* n) { return qgetenv(n); });
    std::unique_ptr<SwayWindowSource> ipc;
    if (facts.wayland && !facts.ipcSocket.isEmpty()) {
        ipc = std::make_unique<SwayWindowSource>(facts.ipcSocket, &x11);
        // Once, before any frame: connecting, get_version and get_tree.
        facts.ipcAnswers = ipc->waitForList(3 * SwayWindowSource::replyTimeoutMs / 1000.0);
        if (!facts.ipcAnswers) ipc.reset();
    }
    // SNIHOVIIA_FORCE_OVERLAY=1 shows the overlays even where the compositor lets them
    // take the clicks (tests that judge the snow by screenshots).
    const bool forceOverlay = qgetenv("SNIHOVIIA_FORCE_OVERLAY") == "1";
    if (ipc && !forceOverlay)
        if (const auto v = ipc->version()) facts.overlaysPassClicks = !givesXWindowsEveryClick(*v);
    std::unique_ptr<KWinWindowSource> kwin;
    if (facts.wayland && !ipc && facts.desktop.contains(QLatin1String("KDE"), Qt::CaseInsensitive)) {
        kwin = std::make_unique<KWinWindowSource>(&x11);
        facts.kwinScript = kwin->start();
        if (!facts.kwinScript) kwin.reset();
    }
    // GNOME Shell: the list, the click-through and the top-bar button are its extension's.
    const bool gnome = facts.desktop.contains(QLatin1String("GNOME"), Qt::CaseInsensitive) && !ipc && !kwin;
    std::unique_ptr<GnomeWindowSource> shell;
    if (gnome) {
        shell = std::make_unique<GnomeWindowSource>(&x11);
        const ExtensionState state = shellExtensionState();
        // Enabled but not on the bus: it failed to start.
        facts.gnomeExtension = shell->active()              ? ExtensionState::on
                               : state == ExtensionState::on ? ExtensionState::broken
                                                             : state;
    }
    // KWin and weston give a click to the surface under it, and an older XWayland gives its
    // windows' surfaces no input region. (sway has a guard of its own above; GNOME's is
    // its extension, below.)
    if (facts.wayland && !ipc && !gnome && !forceOverlay)
        if (const auto* x = qApp->nativeInterface<QNativeInterface::QX11Application>())
            facts.clickCatchingXwayland = clickCatchingXwayland(xcb_get_setup(x->connection())->release_number);
    // Where the compositor offers a layer shell (wlroots ones, KWin) the snow goes into
    // layer surfaces over a connection of its own, which let every click pass: X windows
    // over the output may not (an older XWayland keeps every click over them).
    // SNIHOVIIA_FORCE_OVERLAY=1 keeps the X11 overlays.
    std::unique_ptr<WaylandDisplay> layers;
    if (facts.wayland && !forceOverlay) layers = WaylandDisplay::connect();
    facts.layerShell = layers != nullptr;
    facts.xListPublished = x11.readWindows().has_value();
    if (const QString line = sessionLine(facts); !line.isEmpty())
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());

    WindowTracker& tracker = WindowTracker::shared();
    WindowSource* source = &x11;
    if (ipc) source = ipc.get();
    if (kwin) source = kwin.get();
    if (shell) source = shell.get();
    tracker.setSource(source);
    AppServices services = AppServices::platform(x11);
    // Layer surfaces pass every click whatever XWayland does with X windows; under GNOME
    // the extension passes them.
    services.overlaysAllowed = overlaysAllowed(facts, forceOverlay);
    services.overlaysBarredWhy = barredSentence(facts);
    // A Wayland compositor composites every surface: no X compositing manager is needed
    // (mutter under Wayland owns no X compositing selection).
    if (facts.wayland) services.compositorRunning = [] { return true; };
    if (layers)
        services.makeView = [&layers](QScreen* screen, const QRect& frame, const QRect& native) -> std::unique_ptr<ScreenView> {
            // The output that starts where XWayland has the screen.
            const uint32_t output = layers->outputAt(native.topLeft());
            if (!output) return AppServices::x11View(screen, frame, native);
            return std::make_unique<LayerView>(*layers, output, QSizeF(frame.size()));
        };
    if (ipc || kwin || shell) {
        // The compositor says when to look again; the screens map its layout.
        source->setOnChange([&tracker] { tracker.wake(); });
        services.setScreens = [&x11, &ipc, &kwin, &shell](std::vector<ScreenMapping> maps) {
            if (ipc) ipc->setScreens(maps);
            if (kwin) kwin->setScreens(maps);
            if (shell) shell->setScreens(maps);
            x11.setScreens(std::move(maps));
        };
    }
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The button's look, off and on: files the shell reads, one pair per run.
    const QString buttonIcons[2] = {
        runtime + QStringLiteral("/snihoviia-button-%1-off.png").arg(QCoreApplication::applicationPid()),
        runtime + QStringLiteral("/snihoviia-button-%1-on.png").arg(QCoreApplication::applicationPid())};
    if (shell) {
        // The extension lets every click through the overlays' X windows.
        services.placeOverlays = [keep = services.placeOverlays, &shell](const std::vector<ScreenView*>& views) {
            std::vector<uint32_t> ids;
            for (ScreenView* v : views)
                if (auto* x = dynamic_cast<ScreenSpriteView*>(v)) ids.push_back(static_cast<uint32_t>(x->winId()));
            shell->setOverlays(std::move(ids));
            keep(views);
        };
        // The top bar has the button where no tray shows the icon.
        // The button serves as the tray icon does.
        services.trayShown = [shown = services.trayShown, &shell] { return shell->active() || shown(); };
        // Told once per login session; where the extension is only off, the notice turns it on.
        services.overlaysBarredMark = runtime + QStringLiteral("/snihoviia-gnome-extension-told");
        services.overlaysBarredActions = enableOffer(facts);
        services.overlaysBarredAction = [](const QString& key) {
            if (key != QLatin1String("enable") || enableShellExtension()) return;
            std::fputs("snihoviia: GNOME Shell did not turn the extension on\n", stderr);
            std::fflush(stderr);
        };
        services.panelButton = [&shell, &buttonIcons](std::optional<bool> on) {
            if (!on) return shell->setButton({});
            const QString& file = buttonIcons[*on ? 1 : 0];
            if (!QFile::exists(file) && !statusImage(*on, 32).save(file)) return;
            shell->setButton(file);
        };
    }
    int status = 0;
    {
        AppDelegate delegate(Settings::shared(), tracker, std::move(services));
        if (shell) {
            QObject::connect(shell.get(), &GnomeWindowSource::buttonClicked, &delegate.menu(), &StatusMenu::popUp);
            // Turned on or off during the run: the overlays follow, and the line says it anew.
            QObject::connect(shell.get(), &GnomeWindowSource::activeChanged, &delegate,
                             [&facts, &delegate, forceOverlay](bool active) {
                                 facts.gnomeExtension = active ? ExtensionState::on : shellExtensionState();
                                 if (!active && facts.gnomeExtension == ExtensionState::on)
                                     facts.gnomeExtension = ExtensionState::broken;
                                 if (const QString line = sessionLine(facts); !line.isEmpty())
                                     std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
                                 std::fflush(stderr);
                                 delegate.setOverlaysAllowed(overlaysAllowed(facts, forceOverlay), barredSentence(facts), enableOffer(facts));
                             });
        }
        delegate.start(args);
        QObject::connect(instance.get(), &SingleInstance::menuWanted, &delegate,
                         [&delegate] { delegate.menu().popUp(QCursor::pos()); });
        status = app.exec();
    }
    tracker.setSource(nullptr);
    for (const QString& icon : buttonIcons) QFile::remove(icon);
    layers.reset();
    // The fire's connection is closed at once where the audio server answers; one that
    // does not is left to the kernel rather than waited on.
    waitForAudioOutputs(0.2);
    return status;
}
