// Where the snow cannot show, the user is told where they look: on fluxbox without
// a compositor, with xfce4-notifyd as the session's notification service, one
// notification (read off the bus and seen on screen) and the tray icon's tooltip;
// on openbox with picom and no tray, one notification of the missing icon.
#include "harness/Desktop.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace snihoviia {
namespace {

using test::Desktop;
using test::waitFor;

const char* const notifyd = "/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd";

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The bounding box of the pixels of Qt's tooltip colour in `area`.
QRect toolTipBox(const QImage& img, QRect area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) == qRgb(0xff, 0xff, 0xdc)) box |= QRect(x, y, 1, 1);
    return box;
}

// Watches the session bus for notifications and starts xfce4-notifyd on it.
bool watchNotifications(Desktop& desk) {
    desk.spawn({"dbus-monitor", "--session", "interface='org.freedesktop.Notifications',member='Notify'"}, {},
               "bus.log");
    desk.spawn({notifyd}, {}, "notifyd.log");
    return waitFor([&] { return desk.run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                          "/", "org.freedesktop.DBus.GetNameOwner",
                                          "string:org.freedesktop.Notifications"}) == 0; },
                   10);
}

TEST(ProgramWithoutTray, SaysSoInOneNotification) {
    if (!std::filesystem::exists(notifyd)) GTEST_SKIP() << "needs xfce4-notifyd";
    Desktop::Options o;
    o.session = true;
    o.adoptOrphans = true;
    Desktop desk(o);
    ASSERT_TRUE(desk.ready());
    ASSERT_TRUE(watchNotifications(desk));
    const std::string config = desk.dir().toStdString() + "/config";
    const pid_t snow = desk.spawn({SNIHOVIIA_BINARY}, {{"XDG_CONFIG_HOME", config}, {"QT_QPA_PLATFORM", ""}}, "snow.log");
    const QString bus = desk.dir() + "/bus.log";
    const QString summary = QStringLiteral("Сніговія: значка не видно");
    ASSERT_TRUE(waitFor([&] { return readAll(bus).contains(summary); }, 20)) << readAll(bus).toStdString();
    EXPECT_TRUE(readAll(bus).contains("запустити Сніговію ще раз"));
    EXPECT_EQ(readAll(desk.dir() + "/snow.log").count("no system tray shows the icon"), 1)
        << readAll(desk.dir() + "/snow.log").toStdString();
    EXPECT_FALSE(waitFor([&] { return readAll(bus).count("Сніговія:") > 1; }, 3)) << readAll(bus).toStdString();
    desk.screenshot().save(desk.dir() + "/no-tray.png");
    desk.end(snow);
}

TEST(ProgramWithoutCompositor, SaysSoInOneNotificationAndInTheTrayToolTip) {
    if (std::system("command -v fluxbox >/dev/null 2>&1") != 0 || !std::filesystem::exists(notifyd))
        GTEST_SKIP() << "needs fluxbox and xfce4-notifyd";
    Desktop::Options o;
    o.compositor = false;
    o.windowManager = {"fluxbox"};
    o.session = true;
    o.adoptOrphans = true;
    Desktop desk(o);
    ASSERT_TRUE(desk.ready());
    ASSERT_EQ(desk.run({"xsetroot", "-solid", "#34405a"}), 0);
    ASSERT_TRUE(watchNotifications(desk));
    const std::string config = desk.dir().toStdString() + "/config";
    const pid_t snow = desk.spawn({SNIHOVIIA_BINARY}, {{"XDG_CONFIG_HOME", config}, {"QT_QPA_PLATFORM", ""}}, "snow.log");
    const QString summary = QStringLiteral("Сніговія: сніг не видно");
    const QString bus = desk.dir() + "/bus.log";
    // A few seconds after the start, once the session had time to bring a compositor.
    ASSERT_TRUE(waitFor([&] { return readAll(bus).contains(summary); }, 20)) << readAll(bus).toStdString();
    EXPECT_TRUE(readAll(bus).contains("запустіть композитор (наприклад, picom)"));
    EXPECT_EQ(readAll(desk.dir() + "/snow.log").count("no compositing manager"), 1);
    // xfce4-notifyd draws it at the top right: a light box on the dark desktop.
    QImage shot;
    int light = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            shot = desk.screenshot();
            light = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = shot.width() - 450; x < shot.width(); ++x) light += qGray(shot.pixel(x, y)) > 200;
            return light > 20000;
        },
        5))
        << "no notification on screen: " << light << " light pixels";
    shot.save(desk.dir() + "/notice.png");

    // The icon sits at the right end of fluxbox's toolbar; its tooltip has two lines.
    const QPoint icon(shot.width() - 10, shot.height() - 5);
    const QRect below(shot.width() - 700, shot.height() - 200, 700, 200);
    QRect box;
    for (int attempt = 0; attempt < 3 && box.height() < 28; ++attempt) {
        desk.run({"xdotool", "mousemove", std::to_string(icon.x() - 20), std::to_string(icon.y() - 60)});
        desk.run({"xdotool", "mousemove", std::to_string(icon.x()), std::to_string(icon.y())});
        waitFor([&] { return (box = toolTipBox(desk.screenshot(), below)).height() >= 28; }, 4);
    }
    desk.screenshot().save(desk.dir() + "/tooltip.png");
    EXPECT_GE(box.height(), 28) << "a tooltip of two lines, seen " << box.width() << "x" << box.height();

    // Told once: the compositor's absence is checked again and again.
    EXPECT_FALSE(waitFor([&] { return readAll(bus).count(summary) > 1; }, 3));
    EXPECT_EQ(readAll(bus).count(summary), 1);
    desk.end(snow);
}

} // namespace
} // namespace snihoviia
