// The program as main() builds it, without the tray icon, driven by lines written to
// a named pipe (argv[1]) so the desktop tests can switch the wallpaper as the menu does:
//   wallpaper CHOICE   the menu's choice: a photo id, "custom", or nothing for none
//   quit               as the quit item
// Each command is answered on standard output with "done COMMAND".
#include "main/AppDelegate.h"
#include "main/QuitSignals.h"

#include "windows/WindowTracker.h"
#include "x11/X11WindowSource.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

using namespace snihoviia;

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("snihoviia"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2) return 2;
    // Read and write, so the pipe never reports its end while the test has not opened it.
    const int fd = ::open(argv[1], O_RDWR | O_NONBLOCK);
    if (fd < 0) return 2;
    quitOnSignals();

    X11WindowSource source;
    WindowTracker& tracker = WindowTracker::shared();
    tracker.setSource(&source);
    int status = 0;
    {
        AppServices services = AppServices::platform(source);
        services.statusItem = false;
        AppDelegate delegate(Settings::shared(), tracker, services);
        delegate.start(app.arguments());
        QByteArray pending;
        QSocketNotifier notifier(fd, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0) pending.append(buf, n);
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(nl);
                pending.remove(0, nl + 1);
                const qsizetype space = line.indexOf(' ');
                const QByteArray verb = space < 0 ? line : line.left(space);
                if (verb == "wallpaper") {
                    QAction item;
                    item.setData(space < 0 ? QString() : QString::fromUtf8(line.mid(space + 1)));
                    delegate.pickWallpaper(&item);
                } else if (verb == "quit") {
                    QCoreApplication::quit();
                }
                say("done " + verb + (delegate.wallpaper().onDesktop() ? " desktop" : " window"));
            }
        });
        say("ready");
        status = app.exec();
    }
    tracker.setSource(nullptr);
    ::close(fd);
    return status;
}
