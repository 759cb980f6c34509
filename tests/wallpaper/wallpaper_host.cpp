// Hosts wallpaper windows for the desktop tests, one per screen, driven by lines
// written to a named pipe:
//   open            one window per screen
//   show PATH       every window shows the picture at PATH
//   none            every window shows nothing
//   close           every window closes and goes
//   choose          the own-photo dialog; a confirmed picture is shown
//   credits         the credits dialog
//   quit
// Each command is answered on standard output with "done COMMAND"; a confirmed own
// photo also with "applied PATH CHOICE". The application keeps Qt's default of ending
// with its last window, so a window or dialog that would end it shows in the tests.
#include "settings/Settings.h"
#include "wallpaper/WallpaperDialogs.h"
#include "wallpaper/WallpaperStore.h"
#include "wallpaper/WallpaperWindow.h"
#include "x11/X11Hints.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace snihoviia;

namespace {

struct Host {
    Settings settings; // memory only
    std::vector<std::unique_ptr<WallpaperWindow>> windows;
    QByteArray pending;

    void say(const QByteArray& line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    void showAll(const std::optional<QUrl>& location) {
        for (auto& w : windows)
            w->show(location);
    }

    void run(const QByteArray& line) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray verb = space < 0 ? line : line.left(space);
        const QString arg = space < 0 ? QString() : QString::fromUtf8(line.mid(space + 1));
        if (verb == "open") {
            for (QScreen* s : QGuiApplication::screens())
                windows.push_back(std::make_unique<WallpaperWindow>(
                    s, std::nullopt, WindowStates{keepBelowOnAllDesktops, clearInputRegion}));
        } else if (verb == "show") {
            showAll(QUrl::fromLocalFile(arg));
        } else if (verb == "none") {
            showAll(std::nullopt);
        } else if (verb == "close") {
            for (auto& w : windows)
                w->close();
            windows.clear();
        } else if (verb == "choose") {
            chooseOwnPhoto(settings, [this] {
                say("applied " + settings.customWallpaper().toUtf8() + " " +
                    settings.wallpaper().toUtf8());
                showAll(WallpaperStore::url(settings.wallpaper(), settings.customWallpaper()));
            });
        } else if (verb == "credits") {
            showCredits(WallpaperStore::photos());
        } else if (verb == "quit") {
            QCoreApplication::quit();
        }
        say("done " + verb);
    }

    void read(int fd) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            pending.append(buf, n);
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            run(line);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    // Read and write, so the pipe never reports its end while the test has not opened it.
    const int fd = ::open(argv[1], O_RDWR | O_NONBLOCK);
    if (fd < 0) return 2;
    Host host;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        // Dialogs run nested event loops; the pipe waits until they are closed.
        notifier.setEnabled(false);
        host.read(fd);
        notifier.setEnabled(true);
    });
    host.say("ready");
    const int rc = app.exec();
    host.windows.clear();
    ::close(fd);
    return rc;
}
