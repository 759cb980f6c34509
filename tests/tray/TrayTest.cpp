// The program in real trays: trayer (XEmbed) and xfce4-panel's status tray
// (StatusNotifierItem over a private session bus), driven with xdotool and judged
// by screenshots, the settings file and the process.
#include "harness/Tray.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace snihoviia {
namespace {

using test::Desktop;
using test::snowShare;
using test::waitFor;

// Screenshots worth keeping, beside the test binary.
QString shotPath(const char* name) { return QStringLiteral(TRAY_SHOTS "/") + QString::fromLatin1(name); }

// Gives each test a private desktop with its own config folder, where the program, a tray and the
// test's windows run as separate processes. The helpers poll, because the only signs of progress
// are the screen, the windows and the settings file.
class TrayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desk.ready()) << desk.dir().toStdString(); }

    QString config() const { return desk.dir() + "/config"; }
    QString ini() const { return config() + "/snihoviia/snihoviia.ini"; }
    // Writes the settings file afresh before the program starts, so the settings given, one
    // key=value a line, are what it finds at startup. The environment is added to env rather than
    // replaced, so a bus address put there earlier reaches the program too.
    pid_t startSnow(std::vector<std::string> args = {}, const std::string& settings = "") {
        std::filesystem::create_directories(config().toStdString() + "/snihoviia");
        std::ofstream(ini().toStdString()) << "[General]\n" << settings;
        env["XDG_CONFIG_HOME"] = config().toStdString();
        env["QT_QPA_PLATFORM"] = "";
        args.insert(args.begin(), SNIHOVIIA_BINARY);
        snow = desk.spawn(args, env, "snow.log");
        return snow;
    }
    void startTrayer() {
        desk.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                    "--height", "24", "--SetDockType", "true"},
                   {}, "trayer.log");
    }
    // The stored value of a key as the settings file says now.
    QVariant stored(const char* key) const {
        return QSettings(ini(), QSettings::IniFormat).value(QString::fromLatin1(key));
    }
    // The docked icon, once the tray has stopped moving it about.
    std::optional<QRect> settledIcon() {
        std::optional<QRect> last;
        int same = 0;
        waitFor([&] {
            const auto now = test::embeddedIcon(desk);
            // Counts repeats of the same rectangle; a move or a lost icon starts again at 0.
            // Readings A, B, B, B, B give 0, 0, 1, 2, 3, so the icon has to stay put for about 300
            // ms.
            same = now && now == last ? same + 1 : 0;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return same >= 3;
        }, 10);
        // After a timeout last may hold a rectangle that was still moving, so it is not handed
        // out.
        return same >= 3 ? last : std::nullopt;
    }
    // Waits for our menu to open or, with false, to go away. The result is the last look taken, so
    // a timeout while waiting for the menu gives an empty optional, which the callers assert on.
    std::optional<QRect> waitPopup(bool open) {
        std::optional<QRect> r;
        waitFor([&] { return (r = test::openPopup(desk)).has_value() == open; }, 5);
        return r;
    }

    Desktop desk;
    // Shared by everything a test starts through it: what startPanel() puts here is still there
    // when startSnow() runs.
    std::map<std::string, std::string> env;
    pid_t snow = -1;
};

TEST_F(TrayTest, XEmbedIconOpensTheMenuWhoseSliderDragIsStored) {
    startTrayer();
    startSnow();
    const auto icon = settledIcon();
    ASSERT_TRUE(icon) << "the icon never docked";
    test::click(desk, icon->center());
    const auto menu = waitPopup(true);
    ASSERT_TRUE(menu) << "no menu after a click on the icon";
    QImage shot;
    std::vector<test::Groove> rows;
    // Four slider rows: density, wind, size, volume.
    ASSERT_TRUE(waitFor([&] {
        // The rows are measured in the same picture that is saved below, and the last pass leaves
        // both in place for the drag.
        shot = desk.screenshot();
        rows = test::grooves(shot, *menu);
        return rows.size() == 4;
    }, 5)) << rows.size() << " slider rows";
    // Takes 40 pixels around the menu and cuts the area to the screen, as a menu near the edge
    // would otherwise reach beyond the picture.
    shot.copy(menu->adjusted(-40, -40, 40, 40).intersected(shot.rect())).save(shotPath("menu-xembed.png"));
    shot.save(shotPath("desktop-xembed.png"));

    // Density from 55 % to the far right: 100.
    const test::Groove density = rows[0];
    test::drag(desk, {density.knob + 6, density.y}, {menu->right() - 4, density.y});
    // The density row is stored under the key rate. The value is polled because the file may be
    // written some time after the drag.
    EXPECT_TRUE(waitFor([&] { return stored("rate").toDouble() == 100; }, 5))
        << "rate=" << stored("rate").toString().toStdString();
    EXPECT_TRUE(desk.alive(snow));
}

TEST_F(TrayTest, ShakeFromTheMenuShedsThePiles) {
    const auto w = desk.openWindow(QRect(80, 300, 420, 240));
    const QRect frame = *desk.frameOf(w);
    // A band 5 pixels high resting on the window's top edge, 50 pixels in from either side. A
    // frame at 80, 300 and 420 wide gives x 130, y 295 and a width of 320.
    const QRect strip(frame.left() + 50, frame.top() - 5, frame.width() - 100, 5);
    startTrayer();
    startSnow({"--prefill"}, "garlands=false\nfir=false\n");
    const auto icon = settledIcon();
    ASSERT_TRUE(icon);
    // Makes sure there is a pile first; without one the check for less than 0.3 after the shake
    // would pass with nothing shaken.
    ASSERT_TRUE(waitFor([&] { return snowShare(desk.screenshot(), strip) > 0.8; }, 10))
        << "no pile to shake off";
    test::click(desk, icon->center());
    ASSERT_TRUE(waitPopup(true));
    // Сніг іде, three presets, three rows, two pile switches, then Струсити сніг.
    test::key(desk, std::vector<std::string>(10, "Down"));
    // The items named above add up to 1 + 3 + 3 + 2 = 9, so the tenth Down rests on the shake. An
    // item added or removed before it changes that count.
    test::key(desk, {"Return"});
    EXPECT_TRUE(waitFor([&] { return snowShare(desk.screenshot(), strip) < 0.3; }, 2))
        << snowShare(desk.screenshot(), strip);
    EXPECT_FALSE(test::openPopup(desk)) << "the menu closed";
}

TEST_F(TrayTest, IconAppearsWhenATrayStartsLaterAndQuitEndsTheProgram) {
    startSnow();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(desk.dir() + "/snow.log"); }, 5));
    // Time for a program that cannot bear a missing tray to exit before it is checked.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(desk.alive(snow)) << "runs without a tray";
    EXPECT_FALSE(test::embeddedIcon(desk));
    startTrayer();
    const auto icon = settledIcon();
    ASSERT_TRUE(icon) << "the icon did not come when the tray did";
    test::click(desk, icon->center());
    ASSERT_TRUE(waitPopup(true));
    test::key(desk, {"ctrl+q"});
    EXPECT_TRUE(waitFor([&] { return !desk.alive(snow); }, 5));
    // That the process is gone does not tell how it ended; the 0 does.
    EXPECT_EQ(desk.end(snow), 0);
}

// xfce4-panel with only its status tray, configured through xfconf in the test's own
// config folder, on a session bus of the test's own.
class StatusNotifierTest : public TrayTest {
protected:
    // The order matters: the config folder is in env before the bus starts with it, the bus
    // address before the panel does, and the panel's file is copied before the panel can read it.
    // Call it before startSnow(), which passes on the same env.
    void startPanel() {
        env["XDG_CONFIG_HOME"] = config().toStdString();
        bus = std::make_unique<test::SessionBus>(desk, env);
        ASSERT_FALSE(bus->address.empty());
        env["DBUS_SESSION_BUS_ADDRESS"] = bus->address;
        const std::string channel = config().toStdString() + "/xfce4/xfconf/xfce-perchannel-xml";
        std::filesystem::create_directories(channel);
        std::filesystem::copy_file(PANEL_CONFIG, channel + "/xfce4-panel.xml");
        desk.spawn({"xfce4-panel"}, env, "panel.log");
        // The status tray registers the watcher and itself as the host.
        ASSERT_TRUE(waitFor([&] {
            return desk.run({"dbus-send", "--bus=" + bus->address, "--print-reply",
                             "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                             "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
                             "string:IsStatusNotifierHostRegistered"}) == 0;
        }, 20)) << "no StatusNotifier host";
    }
    // A member of the derived class, so it is destroyed before desk, which it was made with.
    std::unique_ptr<test::SessionBus> bus;
};

TEST_F(StatusNotifierTest, IconInThePanelOpensOurMenuAndTheHostShowsTheExportedOne) {
    startPanel();
    const QRect panel(0, 0, 1280, 28);
    startSnow();
    std::optional<QRect> icon;
    ASSERT_TRUE(waitFor([&] {
        const QImage img = desk.screenshot();
        // Looks 2 pixels inside the panel on every side, an area of 1276 by 24, so that its border
        // does not count as ink.
        icon = test::inkBox(img, panel.adjusted(2, 2, -2, -2));
        // Ink narrower than 8 pixels is not taken for the icon, and the wait goes on.
        return icon && icon->width() >= 8;
    }, 15)) << "no icon drawn in the panel";
    EXPECT_FALSE(test::embeddedIcon(desk)) << "not embedded: the panel draws it";
    desk.screenshot().copy(QRect(icon->center().x() - 60, 0, 120, 30)).save(shotPath("panel-sni.png"));

    test::click(desk, icon->center(), 1);
    auto menu = waitPopup(true);
    ASSERT_TRUE(menu) << "no menu of ours after a left click";
    QImage shot;
    ASSERT_TRUE(waitFor([&] {
        shot = desk.screenshot();
        return test::grooves(shot, *menu).size() == 4;
    }, 5)) << "our menu has its slider rows";
    shot.copy(menu->adjusted(-40, -40, 40, 40).intersected(shot.rect())).save(shotPath("menu-sni.png"));
    test::key(desk, {"Escape"});
    // Our menu has to be gone before the right click, or the later check that it is not open would
    // find this one.
    ASSERT_TRUE(waitFor([&] { return !test::openPopup(desk); }, 5));

    // The host's own menu, from the items exported over D-Bus: plain items, no rows.
    EXPECT_FALSE(test::foreignPopup(desk));
    // No foreign popup was there just before, so one that is found now was opened by this click.
    test::click(desk, icon->center(), 3);
    std::optional<QRect> hostMenu;
    ASSERT_TRUE(waitFor([&] { return (hostMenu = test::foreignPopup(desk)).has_value(); }, 10))
        << "the host showed no menu";
    EXPECT_FALSE(test::openPopup(desk)) << "the host's menu, not ours";
    // The menu's window can be there before its contents are drawn, and a blank one would pass the
    // check for no slider rows.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    shot = desk.screenshot();
    shot.copy(hostMenu->adjusted(-20, -20, 20, 20).intersected(shot.rect())).save(shotPath("host-menu-sni.png"));
    EXPECT_TRUE(test::grooves(shot, *hostMenu).empty()) << "plain items only";
    EXPECT_GT(hostMenu->height(), 300) << "every item is there";
    test::key(desk, {"Escape"});
    // Waits for the host's menu to close, so that the next click goes to the icon and not to an
    // open menu.
    ASSERT_TRUE(waitFor([&] { return !test::foreignPopup(desk); }, 5));

    test::click(desk, icon->center(), 1);
    ASSERT_TRUE(waitPopup(true));
    // The shortcut is sent while our menu is open, so the menu has to be up first.
    test::key(desk, {"ctrl+q"});
    EXPECT_TRUE(waitFor([&] { return !desk.alive(snow); }, 5));
}

} // namespace
} // namespace snihoviia
