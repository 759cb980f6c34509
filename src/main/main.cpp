#include "AppDelegate.h"
#include "EarlySwitches.h"
#include "MessageFilter.h"
#include "QtTexts.h"
#include "QuitSignals.h"
#include "SingleInstance.h"

#include "windows/WindowTracker.h"
#include "x11/X11WindowSource.h"
#include "settings/Settings.h"

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {

QStringList argumentList(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Qt aborts when its display cannot be opened; say it in one line instead.
bool displayReachable() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    using namespace snihoviia;
    const QStringList args = argumentList(argc, argv);
    if (const auto status = runEarlySwitches(args)) return *status;

    // The window list and the overlays are X11's; under Wayland this goes through XWayland.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!displayReachable()) {
        const char* d = std::getenv("DISPLAY");
        std::fprintf(stderr, "snihoviia: cannot open the X display %s\n",
                     d && *d ? d : "(DISPLAY is not set)");
        return 1;
    }

    installMessageFilter();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("snihoviia"));
    QApplication::setApplicationDisplayName(QStringLiteral("Сніговія"));
    // An accessory: no main window, and closing a dialog does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    installQtTexts();

    // A second start on the same desktop would double the snow and the tray icon.
    const auto instance = SingleInstance::claim(qEnvironmentVariable("DISPLAY"));
    if (!instance) {
        std::fprintf(stderr, "snihoviia: Сніговія is already running on this desktop\n");
        return 0;
    }
    quitOnSignals();

    X11WindowSource source;
    WindowTracker& tracker = WindowTracker::shared();
    tracker.setSource(&source);
    int status = 0;
    {
        AppDelegate delegate(Settings::shared(), tracker, AppServices::platform(source));
        delegate.start(args);
        status = app.exec();
    }
    tracker.setSource(nullptr);
    return status;
}
