// The wallpaper on desktops that draw their own desktop window: it goes through the
// desktop's own background, the icons stay in front of it, and the user's background
// comes back exactly when the wallpaper is switched off, on quit, and at the start
// after a run that was killed. Each case is one real desktop on its own Xvfb, with a
// session bus and a fresh home.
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

using namespace snihoviia::test;

namespace {

const QSize screen(1280, 800);
const QPoint probe(900, 500);          // plain background, away from the icons
const QRect icons(0, 0, 160, 360);     // where every one of these desktops puts its first icons
constexpr QRgb users = 0xff20a040;     // the user's own background: green
constexpr QRgb ours = 0xffc03020;      // the wallpaper chosen in the program: red

QProcessEnvironment environmentOf(const Desktop& desk) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(desk.display()));
    for (const auto& [k, v] : desk.environment()) env.insert(QString::fromStdString(k), QString::fromStdString(v));
    return env;
}

// A command's standard output, run in the desktop's session; empty when it fails.
QString capture(const Desktop& desk, const QStringList& argv, const std::map<QString, QString>& extra = {}) {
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

bool near(QRgb a, QRgb b, int tolerance = 16) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The share of `rect` that is not the background colour `bg`: the icons and their names.
double drawnOver(const QImage& shot, QRect rect, QRgb bg) {
    rect = rect.intersected(shot.rect());
    int other = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (!near(shot.pixel(x, y), bg, 40)) ++other;
    return double(other) / (rect.width() * rect.height());
}

QString writePicture(const QString& path, QRgb colour) {
    QImage img(screen, QImage::Format_RGB32);
    img.fill(colour);
    return img.save(path, "PNG") ? path : QString();
}

bool hasProgram(const QString& name) {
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

void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

QString dconfDump(const Desktop& d, const char* path) { return capture(d, {"dconf", "dump", path}); }

QString plasmaScript(const Desktop& d, const QString& script) {
    const QString out = capture(d, {"dbus-send", "--session", "--print-reply=literal", "--dest=org.kde.plasmashell",
                                    "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", "string:" + script});
    return out.trimmed();
}

const DesktopCase cases[] = {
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
    // The program, started on the desktop; waits until it is up.
    pid_t startProgram() {
        const std::string fifo = desk->dir().toStdString() + "/commands-" + std::to_string(++runs);
        if (mkfifo(fifo.c_str(), 0600) != 0) return -1;
        const pid_t pid = desk->spawn({DESKTOP_BACKGROUND_HOST, fifo}, {{"XDG_CURRENT_DESKTOP", kase().currentDesktop}},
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
    QString oursFile;
    int runs = 0;
    int commands_ = -1;
    QRgb below = 0; // what shows through a desktop window that draws no background
    const DesktopCase* case_ = nullptr;
};

class DesktopBackgroundTest : public DesktopRun, public ::testing::WithParamInterface<DesktopCase> {
protected:
    void SetUp() override { case_ = &GetParam(); }
};

TEST_P(DesktopBackgroundTest, PictureBehindTheIconsAndTheUsersBackgroundAlwaysComesBack) {
    const DesktopCase& c = GetParam();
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
    desk->spawn(c.desktop, {{"XDG_CURRENT_DESKTOP", c.currentDesktop}}, c.desktop.front() + ".log");
    ASSERT_TRUE(waitFor([&] { return hasDesktopWindow(); }, 60)) << c.desktop.front() << " drew no desktop window\n" << logs();

    const QString usersFile = writePicture(desk->dir() + "/users-own.png", users);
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
    const QString own = c.background(*desk);
    ASSERT_FALSE(own.isEmpty());

    // On: the chosen picture through the desktop's background, its icons in front.
    storeChoice("custom");
    pid_t program = startProgram();
    ASSERT_GT(program, 0) << logs();
    ASSERT_TRUE(oursShown()) << logs();
    EXPECT_GT(drawnOver(desk->screenshot(), icons, seen(ours)), 0.03) << "the icons are hidden";
    keepShot("1-on");

    // Off, and on again.
    send("wallpaper ");
    ASSERT_TRUE(answered("done wallpaper window"));
    EXPECT_TRUE(backgroundIs(own)) << c.background(*desk).toStdString();
    EXPECT_TRUE(shows(users));
    send("wallpaper custom");
    ASSERT_TRUE(answered("done wallpaper desktop"));
    ASSERT_TRUE(oursShown());

    // Quit.
    send("quit");
    ASSERT_TRUE(waitFor([&] { return !desk->alive(program); }, 20));
    desk->end(program);
    EXPECT_TRUE(backgroundIs(own)) << c.background(*desk).toStdString();
    EXPECT_TRUE(shows(users));
    keepShot("2-quit");

    // Killed while showing: the next start still knows the user's background, though
    // the desktop shows ours; switched off there, the user's comes back.
    program = startProgram();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(oursShown());
    ::kill(program, SIGKILL);
    desk->end(program);
    EXPECT_NE(c.background(*desk), own);
    program = startProgram();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(oursShown());
    send("wallpaper ");
    EXPECT_TRUE(backgroundIs(own)) << c.background(*desk).toStdString();
    send("quit");
    ASSERT_TRUE(waitFor([&] { return !desk->alive(program); }, 20));
    desk->end(program);

    // Killed, and the next start has no wallpaper: it puts the user's back at once.
    storeChoice("custom");
    program = startProgram();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(oursShown());
    ::kill(program, SIGKILL);
    desk->end(program);
    storeChoice("");
    program = startProgram();
    ASSERT_GT(program, 0);
    EXPECT_TRUE(backgroundIs(own)) << c.background(*desk).toStdString();
    EXPECT_TRUE(shows(users));
    EXPECT_GT(drawnOver(desk->screenshot(), icons, seen(users)), 0.03);
    keepShot("3-restarted");
    // Nothing of ours is left behind.
    EXPECT_TRUE(QDir(QString::fromStdString(desk->environment().at("XDG_DATA_HOME")) + "/snihoviia/desktop-background")
                    .entryList({"background-*"}, QDir::Files)
                    .isEmpty());
    send("quit");
    ASSERT_TRUE(waitFor([&] { return !desk->alive(program); }, 20));
}

// Where no desktop window draws the desktop, the wallpaper is our own window; a desktop
// that starts later (a session starting its parts in any order) takes the picture into
// its background, and when it ends, our window shows it again and its background is put back.
TEST_F(DesktopRun, OurWindowUntilADesktopDrawsTheDesktopAndAfterItEnds) {
    case_ = &cases[0]; // Xfce
    if (!hasProgram("xfwm4") || !hasProgram("xfdesktop")) GTEST_SKIP() << "xfwm4 or xfdesktop is not installed";
    Desktop::Options o;
    o.size = screen;
    o.windowManager = kase().windowManager;
    o.compositor = false;
    o.session = true;
    desk = std::make_unique<Desktop>(o);
    if (!desk->skipReason().empty()) GTEST_SKIP() << desk->skipReason();
    ASSERT_TRUE(desk->ready()) << logs();
    oursFile = writePicture(desk->dir() + "/chosen.png", ours);
    storeChoice("custom");
    const pid_t program = startProgram();
    ASSERT_GT(program, 0) << logs();
    ASSERT_TRUE(shows(ours)) << "our window shows no picture\n" << logs();
    keepShot("no-desktop");

    const pid_t xfdesktop = desk->spawn(kase().desktop, {{"XDG_CURRENT_DESKTOP", kase().currentDesktop}}, "xfdesktop.log");
    ASSERT_TRUE(waitFor([&] { return hasDesktopWindow(); }, 60)) << logs();
    ASSERT_TRUE(oursShown()) << kase().background(*desk).toStdString() << logs();
    // Our window has gone: the icons are in front of the picture.
    EXPECT_TRUE(waitFor([&] { return drawnOver(desk->screenshot(), icons, ours) > 0.03; }, 30));
    keepShot("desktop-started");

    desk->end(xfdesktop);
    EXPECT_TRUE(waitFor([&] { return !kase().background(*desk).contains("snihoviia"); }, 30))
        << kase().background(*desk).toStdString();
    EXPECT_TRUE(kase().background(*desk).contains("/last-image"));
    EXPECT_TRUE(shows(ours)) << "our window did not come back";
    keepShot("desktop-ended");
    send("quit");
    EXPECT_TRUE(waitFor([&] { return !desk->alive(program); }, 20));
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopBackgroundTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return info.param.name; });

} // namespace
