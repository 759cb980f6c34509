#pragma once

// The desktops whose background the wallpaper goes through, each started for real on
// its own Xvfb with a session bus and a fresh home, and a run of the program on them
// driven through a pipe.
#include "harness/Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>

namespace snihoviia::test {

inline const QSize screen(1280, 800);
inline const QPoint probe(900, 500);          // plain background, away from the icons
inline const QRect icons(0, 0, 160, 360);     // where every one of these desktops puts its first icons
inline constexpr QRgb users = 0xff20a040;     // the user's own background: green
inline constexpr QRgb ours = 0xffc03020;      // the wallpaper chosen in the program: red

inline QProcessEnvironment environmentOf(const Desktop& desk) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(desk.display()));
    for (const auto& [k, v] : desk.environment()) env.insert(QString::fromStdString(k), QString::fromStdString(v));
    return env;
}

// A command's standard output, run in the desktop's session; empty when it fails.
inline QString capture(const Desktop& desk, const QStringList& argv, const std::map<QString, QString>& extra = {}) {
    QProcess p;
    QProcessEnvironment env = environmentOf(desk);
    for (const auto& [k, v] : extra) env.insert(k, v);
    p.setProcessEnvironment(env);
    p.start(argv.front(), argv.mid(1));
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

inline bool near(QRgb a, QRgb b, int tolerance = 16) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The share of `rect` that is not the background colour `bg`: the icons and their names.
inline double drawnOver(const QImage& shot, QRect rect, QRgb bg) {
    rect = rect.intersected(shot.rect());
    int other = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (!near(shot.pixel(x, y), bg, 40)) ++other;
    return double(other) / (rect.width() * rect.height());
}

inline QString writePicture(const QString& path, QRgb colour) {
    QImage img(screen, QImage::Format_RGB32);
    img.fill(colour);
    return img.save(path, "PNG") ? path : QString();
}

inline bool hasProgram(const QString& name) {
    for (const QString& dir : qEnvironmentVariable("PATH").split(u':'))
        if (::access((dir + u'/' + name).toLocal8Bit().constData(), X_OK) == 0) return true;
    return false;
}

struct DesktopCase {
    std::string name;
    std::vector<std::string> windowManager;
    bool picom = false;
    std::string currentDesktop; // XDG_CURRENT_DESKTOP
    std::vector<std::vector<std::string>> before; // run to their end first (settings)
    std::vector<std::string> desktop;             // draws the desktop window
    // Sets the user's own background to `file` with the desktop's own tools.
    std::function<void(const Desktop&, const QString& file)> setUsers;
    // Every setting the desktop keeps for its background, as text to compare whole.
    std::function<QString(const Desktop&)> background;
    // Why the background setting shows nowhere on this machine, if it does not: then only
    // the setting and the icons are checked, not the picture on screen.
    std::string notDrawn;
};

inline void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

inline QString dconfDump(const Desktop& d, const char* path) { return capture(d, {"dconf", "dump", path}); }

inline QString plasmaScript(const Desktop& d, const QString& script) {
    const QString out = capture(d, {"dbus-send", "--session", "--print-reply=literal", "--dest=org.kde.plasmashell",
                                    "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", "string:" + script});
    return out.trimmed();
}

inline const DesktopCase cases[] = {
    {"Xfce", {"xfwm4", "--compositor=on"}, false, "XFCE", {}, {"xfdesktop"},
     [](const Desktop& d, const QString& file) {
         const QString list = capture(d, {"xfconf-query", "-c", "xfce4-desktop", "-l"});
         for (const QString& p : list.split(u'\n', Qt::SkipEmptyParts))
             if (p.endsWith(u"/last-image")) capture(d, {"xfconf-query", "-c", "xfce4-desktop", "-p", p, "-s", file});
     },
     [](const Desktop& d) { return capture(d, {"xfconf-query", "-c", "xfce4-desktop", "-l", "-v"}); }, ""},
    {"MATE", {"marco"}, false, "MATE", {}, {"caja", "-n", "--force-desktop"},
     [](const Desktop& d, const QString& file) {
         capture(d, {"gsettings", "set", "org.mate.background", "picture-filename", file});
     },
     [](const Desktop& d) { return dconfDump(d, "/org/mate/desktop/background/"); }, ""},
    {"LXQt", {"openbox"}, true, "LXQt", {}, {"pcmanfm-qt", "--desktop", "--profile=lxqt"},
     [](const Desktop& d, const QString& file) {
         capture(d, {"pcmanfm-qt", "--profile=lxqt", "--set-wallpaper", file, "--wallpaper-mode", "stretch"});
     },
     [](const Desktop& d) {
         QFile f(QString::fromStdString(d.environment().at("XDG_CONFIG_HOME")) + "/pcmanfm-qt/lxqt/settings.conf");
         if (!f.open(QIODevice::ReadOnly)) return QString();
         QStringList lines;
         for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n'))
             if (l.startsWith(u"Wallpaper=") || l.startsWith(u"WallpaperMode=")) lines << l;
         return lines.join(u'\n');
     },
     ""},
    {"Cinnamon", {"openbox"}, true, "X-Cinnamon",
     {{"gsettings", "set", "org.nemo.preferences", "treat-root-as-normal", "true"}}, {"nemo-desktop"},
     [](const Desktop& d, const QString& file) {
         capture(d, {"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri",
                     "file://" + file});
     },
     [](const Desktop& d) { return dconfDump(d, "/org/cinnamon/desktop/background/"); },
     // nemo-desktop's window is transparent: the shell draws the background under it.
     "the Cinnamon background is drawn by the cinnamon shell, which does not run here"},
    {"Plasma", {"openbox"}, true, "KDE", {}, {"plasmashell"},
     [](const Desktop& d, const QString& file) {
         plasmaScript(d, "desktops().forEach(function (d) { d.wallpaperPlugin = 'org.kde.image';"
                         " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
                         " d.writeConfig('Image', 'file://" + file + "'); });");
     },
     [](const Desktop& d) {
         return plasmaScript(d, "var out = []; desktops().forEach(function (d) {"
                                " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
                                " out.push([d.id, d.wallpaperPlugin, d.readConfig('Image'), d.readConfig('FillMode')]); });"
                                " print(JSON.stringify(out));");
     },
     ""},
};

class DesktopRun : public ::testing::Test {
protected:
    const DesktopCase& kase() const { return *case_; }
    // The desktop of kase() started, showing the user's own background (usersFile,
    // kept as `own`) behind its icons. Skips where the desktop is not installed.
    void bringUp() {
    const DesktopCase& c = kase();
    for (const std::string& p : {c.windowManager.front(), c.desktop.front()})
        if (!hasProgram(QString::fromStdString(p))) GTEST_SKIP() << p << " is not installed";
    Desktop::Options o;
    o.size = screen;
    o.windowManager = c.windowManager;
    o.compositor = c.picom;
    o.session = true;
    desk = std::make_unique<Desktop>(o);
    if (!desk->skipReason().empty()) GTEST_SKIP() << desk->skipReason();
    ASSERT_TRUE(desk->ready()) << logs();
    for (const auto& argv : c.before) ASSERT_EQ(desk->run(argv), 0) << argv.front();
    // Something on the desktop folder: a desktop that shows no shortcuts of its own
    // (pcmanfm-qt without an icon theme for them) still shows this file.
    const QString home = QString::fromStdString(desk->environment().at("HOME"));
    ASSERT_TRUE(QDir().mkpath(home + "/Desktop"));
    writePicture(home + "/Desktop/notes.png", 0xff2040c0);
    if (beforeDesktop) beforeDesktop();
    desk->spawn(c.desktop, {{"XDG_CURRENT_DESKTOP", c.currentDesktop}}, c.desktop.front() + ".log");
    ASSERT_TRUE(waitFor([&] { return hasDesktopWindow(); }, 60)) << c.desktop.front() << " drew no desktop window\n" << logs();

    usersFile = writePicture(desk->dir() + "/users-own.png", users);
    oursFile = writePicture(desk->dir() + "/chosen.png", ours);
    ASSERT_FALSE(usersFile.isEmpty() || oursFile.isEmpty());
    if (!c.notDrawn.empty()) std::cout << "[  NOTE    ] picture not looked at: " << c.notDrawn << "\n";
    below = desk->screenshot().pixel(probe);
    // The desktop needs a moment before it takes settings; asked until it shows them.
    const QString before = c.background(*desk);
    ASSERT_TRUE(waitFor([&] {
        c.setUsers(*desk, usersFile);
        return c.background(*desk) != before && shows(users, 2);
    }, 60)) << "the desktop did not show the user's background\n" << logs();
    const bool iconsShown = waitFor([&] { return drawnOver(desk->screenshot(), icons, seen(users)) > 0.03; }, 30);
    keepShot("0-users");
    ASSERT_TRUE(iconsShown) << "no icons on the desktop\n" << logs();
    own = c.background(*desk);
    ASSERT_FALSE(own.isEmpty());

    }
    // The program, started on the desktop (through `wrapper`, a command that ends by
    // running the rest of its arguments, if given); waits until it is up.
    pid_t startProgram(const std::vector<std::string>& wrapper = {}, const std::vector<std::string>& extra = {}) {
        const std::string fifo = desk->dir().toStdString() + "/commands-" + std::to_string(++runs);
        if (mkfifo(fifo.c_str(), 0600) != 0) return -1;
        std::vector<std::string> argv = wrapper;
        argv.push_back(DESKTOP_BACKGROUND_HOST);
        argv.push_back(fifo);
        argv.insert(argv.end(), extra.begin(), extra.end());
        const pid_t pid = desk->spawn(argv, {{"XDG_CURRENT_DESKTOP", kase().currentDesktop}},
                                      "host-" + std::to_string(runs) + ".log");
        if (commands_ >= 0) ::close(commands_);
        commands_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (!answered("ready")) return -1;
        return pid;
    }
    bool answered(const std::string& what, double seconds = 30) {
        const std::string log = desk->dir().toStdString() + "/host-" + std::to_string(runs) + ".log";
        return waitFor(
            [&] {
                QFile f(QString::fromStdString(log));
                return f.open(QIODevice::ReadOnly) && f.readAll().contains(QByteArray::fromStdString(what));
            },
            seconds);
    }
    void send(const std::string& line) {
        const std::string l = line + "\n";
        ASSERT_EQ(::write(commands_, l.data(), l.size()), ssize_t(l.size()));
    }
    bool shows(QRgb colour, double seconds = 30) {
        if (!kase().notDrawn.empty()) return true;
        return waitFor([&] { return near(desk->screenshot().pixel(probe), colour); }, seconds);
    }
    // Our picture in the desktop's background setting, and on screen.
    bool oursShown() {
        return waitFor([&] { return kase().background(*desk).contains("snihoviia/desktop-background/background-"); }, 30) &&
               shows(ours);
    }
    // What is seen behind the icons when `colour` is the background.
    QRgb seen(QRgb colour) const { return kase().notDrawn.empty() ? colour : below; }
    bool backgroundIs(const QString& expected, double seconds = 20) {
        return waitFor([&] { return kase().background(*desk) == expected; }, seconds);
    }
    void storeChoice(const QString& wallpaper) {
        QSettings s(QString::fromStdString(desk->environment().at("XDG_CONFIG_HOME")) + "/snihoviia/snihoviia.ini",
                    QSettings::IniFormat);
        s.setValue("wallpaper", wallpaper);
        s.setValue("customWallpaper", oursFile);
        // No snow or garlands over the screen: the picture and the icons are what is looked at.
        s.setValue("enabled", false);
        s.setValue("garlands", false);
        s.setValue("fir", false);
        s.sync();
    }
    void keepShot(const std::string& name) {
        const QString path = desk->dir() + "/" + QString::fromStdString(kase().name + "-" + name) + ".png";
        desk->screenshot().save(path);
        if (const char* keep = std::getenv("SNIHOVIIA_SHOTS")) QFile::copy(path, QString::fromLocal8Bit(keep) + "/" + QFileInfo(path).fileName());
    }
    std::string logs() {
        std::string out;
        for (const QString& f : QDir(desk->dir()).entryList({"*.log"}, QDir::Files)) {
            QFile file(desk->dir() + "/" + f);
            if (file.open(QIODevice::ReadOnly)) out += "--- " + f.toStdString() + "\n" + file.readAll().right(1500).toStdString();
        }
        return out;
    }
    // A window of type desktop among the managed ones.
    bool hasDesktopWindow() {
        const xcb_atom_t type = desk->atom("_NET_WM_WINDOW_TYPE"), desktopType = desk->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        const xcb_atom_t clients = desk->atom("_NET_CLIENT_LIST");
        auto* r = xcb_get_property_reply(desk->connection(),
                                         xcb_get_property(desk->connection(), 0, desk->root(), clients, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        bool found = false;
        if (r) {
            const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4 && !found; ++i) {
                auto* t = xcb_get_property_reply(desk->connection(),
                                                 xcb_get_property(desk->connection(), 0, w[i], type, XCB_ATOM_ATOM, 0, 16), nullptr);
                if (t) {
                    const auto* a = static_cast<const xcb_atom_t*>(xcb_get_property_value(t));
                    for (int j = 0; j < xcb_get_property_value_length(t) / 4; ++j) found = found || a[j] == desktopType;
                    std::free(t);
                }
            }
            std::free(r);
        }
        return found;
    }
    void TearDown() override {
        if (commands_ >= 0) ::close(commands_);
    }

    std::unique_ptr<Desktop> desk;
    std::function<void()> beforeDesktop; // run just before the desktop program starts
    QString usersFile;
    QString own; // the desktop's background setting while it shows the user's own
    QString oursFile;
    int runs = 0;
    int commands_ = -1;
    QRgb below = 0; // what shows through a desktop window that draws no background
    const DesktopCase* case_ = nullptr;
};


} // namespace snihoviia::test
