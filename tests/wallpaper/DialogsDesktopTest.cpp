// The wallpaper dialogs on a private desktop, answered with the keyboard.
#include "HostDriver.h"

#include "wallpaper/WallpaperStore.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

using namespace snihoviia;
using namespace snihoviia::test;

namespace {

// Size at which the expected picture is prepared, and of the rectangle compared with the screen.
const QSize screenPx(1280, 800);

// The window manager publishes the focused window in this property of the root window. The result
// is empty when the property can't be read or isn't set.
std::optional<xcb_window_t> activeWindow(Desktop& desk) {
    xcb_connection_t* c = desk.connection();
    auto cookie =
        xcb_get_property(c, 0, desk.root(), desk.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr);
    std::optional<xcb_window_t> w;
    // One window id takes four bytes; an absent property has a length of zero and is skipped.
    if (r && xcb_get_property_value_length(r) == 4)
        w = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
    // The reply belongs to the caller and is released with free, which also accepts null. The id
    // has been copied out by now.
    std::free(r);
    return w;
}

TEST(WallpaperDialogsOnDesktop, OwnPhotoTypedIntoTheDialogIsStoredAndShown) {
    Desktop desk;
    ASSERT_TRUE(desk.ready());
    HostDriver host(desk);
    ASSERT_TRUE(host.started()) << host.log().toStdString();
    // Taken before the dialog opens, as the reference for telling when the dialog has been
    // painted.
    const QImage before = desk.screenshot();
    host.send({"open", "choose"});
    const xcb_window_t dialog = host.waitForWindow("Оберіть фото для заставки");
    ASSERT_NE(dialog, XCB_NONE) << host.log().toStdString();
    // The typed keys go to whichever window has the focus, so typing earlier could lose them.
    EXPECT_TRUE(waitFor([&] { return activeWindow(desk) == dialog; }, 5))
        << "the dialog has the focus";
    const QPoint inside = desk.frameOf(dialog)->center();
    // Waits for the pixel in the middle of the dialog to change, so that the saved picture shows
    // its contents. The result is ignored on purpose: a timeout costs only a poorer picture.
    waitFor([&] { return desk.screenshot().pixel(inside) != before.pixel(inside); }, 3);
    desk.screenshot().save(desk.dir() + "/file-dialog.png");

    const QString photo = QStringLiteral(SOURCE_RESOURCES "/Wallpapers/village.jpg");
    // Prepared with the store's own scaling, so the screen can be compared with it nearly pixel
    // for pixel.
    const auto expected = WallpaperStore::surface(QUrl::fromLocalFile(photo), QSizeF(screenPx));
    ASSERT_TRUE(expected);
    // The file name field has the focus when the dialog opens.
    ASSERT_EQ(desk.run({"xdotool", "type", "--delay", "10", photo.toStdString()}), 0);
    ASSERT_EQ(desk.run({"xdotool", "key", "Return"}), 0);
    EXPECT_TRUE(host.done("choose")) << host.log().toStdString();
    // Ties the typed path to the stored choice: the line must carry both the full path and the
    // word "custom".
    EXPECT_TRUE(host.log().contains("applied " + photo + " custom\n")) << host.log().toStdString();
    const QRect whole(QPoint(0, 0), screenPx);
    // Polled, because the screen may be repainted later than the log line appears. On failure the
    // message takes a new screenshot, so its number can differ from the last one polled.
    EXPECT_TRUE(waitFor([&] { return agreement(desk.screenshot(), *expected, whole) > 0.999; }, 10))
        << agreement(desk.screenshot(), *expected, whole);
    desk.screenshot().save(desk.dir() + "/own-photo.png");
    // Closing the dialog left the program running.
    host.send({"none"});
    // An answer to a further command shows that the program still handles its input, which a
    // living process alone wouldn't prove.
    EXPECT_TRUE(host.done("none"));
    EXPECT_TRUE(desk.alive(host.pid()));
}

struct Keys {
    const char* name;
    std::vector<std::string> keys;
    // Whether these keys should end in the credits file being opened.
    bool opens;
};
// GoogleTest finds this by argument type and prints the name; otherwise a failure would show the
// struct as raw bytes.
void PrintTo(const Keys& c, std::ostream* os) {
    *os << c.name;
}

class CreditsOnDesktop : public testing::TestWithParam<Keys> {};

TEST_P(CreditsOnDesktop, SecondButtonOpensTheCreditsFile) {
    Desktop desk;
    ASSERT_TRUE(desk.ready());
    // The desktop's default application, standing in: it notes what it was asked to open.
    const QString bin = desk.dir() + "/bin", opened = desk.dir() + "/opened";
    ASSERT_EQ(mkdir(bin.toLocal8Bit().constData(), 0700), 0);
    QFile opener(bin + "/xdg-open");
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // Writes one line per argument and appends, so an extra argument or a second launch would show
    // up as an extra line and fail the exact comparison.
    opener.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n").toUtf8());
    opener.close();
    // Without the execute permission a search of PATH would pass over the script.
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The script's folder stands first in PATH, so its xdg-open is found before an installed one;
    // the old PATH follows to keep other programs reachable.
    HostDriver host(desk,
                    {{"PATH", bin.toStdString() + ":" + qEnvironmentVariable("PATH").toStdString()},
                     {"SNIHOVIIA_RESOURCES", SOURCE_RESOURCES}});
    ASSERT_TRUE(host.started()) << host.log().toStdString();
    const QImage before = desk.screenshot();
    host.send({"credits"});
    const xcb_window_t box = host.waitForWindow("Сніговія");
    ASSERT_NE(box, XCB_NONE) << host.log().toStdString();
    EXPECT_TRUE(waitFor([&] { return activeWindow(desk) == box; }, 5)) << "the box has the focus";
    const QPoint inside = desk.frameOf(box)->center();
    waitFor([&] { return desk.screenshot().pixel(inside) != before.pixel(inside); }, 3);
    desk.screenshot().save(desk.dir() + "/credits.png");
    // For the first row this becomes "xdotool key --delay 100 Tab space": Tab moves the focus from
    // the default button to the other one and space presses it.
    std::vector<std::string> press = {"xdotool", "key", "--delay", "100"};
    press.insert(press.end(), GetParam().keys.begin(), GetParam().keys.end());
    ASSERT_EQ(desk.run(press), 0);
    ASSERT_TRUE(host.done("credits")) << host.log().toStdString();
    // The encoded URL plus the line break that the script's printf adds.
    const QByteArray want =
        QUrl::fromLocalFile(QStringLiteral(SOURCE_RESOURCES "/Wallpapers/CREDITS.txt"))
            .toEncoded() +
        "\n";
    // The file doesn't exist until the script has run, so a failed open simply counts as nothing
    // opened yet.
    auto read = [&] {
        QFile f(opened);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    if (GetParam().opens) {
        EXPECT_TRUE(waitFor([&] { return !read().isEmpty(); }, 5));
        EXPECT_EQ(read(), want);
    } else {
        // That nothing happens can't be waited for, so a late launch gets some time to show
        // itself. The wait's result is ignored; the check after it decides.
        waitFor([&] { return !read().isEmpty(); }, 1.5);
        EXPECT_EQ(read(), QByteArray());
    }
    EXPECT_TRUE(desk.alive(host.pid()));
}

INSTANTIATE_TEST_SUITE_P(WallpaperDialogsOnDesktop, CreditsOnDesktop,
                         testing::Values(Keys{"SourcesButton", {"Tab", "space"}, true},
                                         Keys{"ReturnPressesOk", {"Return"}, false},
                                         Keys{"EscapePressesOk", {"Escape"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
