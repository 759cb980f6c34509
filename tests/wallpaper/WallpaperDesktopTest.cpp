// Wallpaper windows on a private desktop (Xvfb, openbox, picom), hosted by
// wallpaper_host and judged by screenshots, the window manager's stacking and clicks.
#include "HostDriver.h"

#include "wallpaper/WallpaperStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <filesystem>

using namespace snihoviia;
using namespace snihoviia::test;

namespace {

constexpr QRgb red = 0xFFC8281E, blue = 0xFF1E46C8;
const QSize screenPx(1280, 800);

bool has(const std::vector<std::string>& v, const char* s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// What a probe point shows over time, sampled as fast as screenshots come.
struct Sample {
    double t; // seconds since sampling began
    QRgb c;
};

std::vector<Sample> sample(Desktop& desk, QPoint at, double seconds,
                           const std::function<bool(QRgb)>& stop = {}) {
    std::vector<Sample> out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        const QImage shot = desk.screenshot();
        if (shot.isNull()) continue;
        out.push_back({t.elapsed() / 1000.0, shot.pixel(at)});
        if (stop && stop(out.back().c)) break;
    }
    return out;
}

class WallpaperDesktop : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(desk.ready()); }

    // Starts the host with one window per screen.
    void startHost(const std::map<std::string, std::string>& env = {}) {
        host = std::make_unique<HostDriver>(desk, env);
        ASSERT_TRUE(host->started()) << host->log().toStdString();
        host->send({"open"});
        ASSERT_TRUE(host->done("open"));
    }
    bool showsEverywhere(QRgb c, QRect area = QRect(QPoint(0, 0), screenPx)) {
        const QImage shot = desk.screenshot();
        for (QPoint p : {area.topLeft(), area.topRight(), area.center(), area.bottomLeft(),
                         area.bottomRight()})
            if (!near(shot.pixel(p), c)) return false;
        return true;
    }
    void save(const QString& name) { desk.screenshot().save(desk.dir() + "/" + name); }
    // The probe points of showsEverywhere() as the screen has them now.
    std::string seen(QRect area = QRect(QPoint(0, 0), screenPx)) {
        const QImage shot = desk.screenshot();
        std::string out;
        for (QPoint p : {area.topLeft(), area.topRight(), area.center(), area.bottomLeft(),
                         area.bottomRight()})
            out += QString::asprintf("%06x ", shot.pixel(p) & 0xFFFFFF).toStdString();
        return out;
    }

    Desktop desk;
    std::unique_ptr<HostDriver> host;
};

// A terminal opened before the wallpaper; its client window.
xcb_window_t openTerminal(Desktop& desk) {
    const auto before = desk.stacking();
    desk.spawn({"xterm", "-fa", "Monospace", "-bg", "#26262c", "-fg", "#d8d8d8", "-geometry",
                "80x20+200+150", "-e", "bash", "--norc"});
    xcb_window_t term = XCB_NONE;
    waitFor(
        [&] {
            for (xcb_window_t w : desk.stacking())
                if (std::find(before.begin(), before.end(), w) == before.end()) term = w;
            return term != XCB_NONE && desk.frameOf(term).has_value();
        },
        10);
    return term;
}

TEST_F(WallpaperDesktop, PictureShowsBehindATerminalThatStaysOnTopAndClickable) {
    // A desktop window of the kind that holds file icons, below everything, counting clicks.
    auto icons = Desktop::plan(QRect(QPoint(0, 0), screenPx));
    icons.type = "_NET_WM_WINDOW_TYPE_DESKTOP";
    icons.selectButtons = true;
    const xcb_window_t desktopWindow = desk.openWindow(icons);
    const xcb_window_t term = openTerminal(desk);
    ASSERT_NE(term, XCB_NONE);
    const QRect termFrame = *desk.frameOf(term);
    ASSERT_NO_FATAL_FAILURE(startHost());

    const QString photo = QStringLiteral(SOURCE_RESOURCES "/Wallpapers/forest.jpg");
    ASSERT_TRUE(QFile::exists(photo));
    const auto expected = WallpaperStore::surface(QUrl::fromLocalFile(photo), QSizeF(screenPx));
    ASSERT_TRUE(expected);
    host->send({"show " + photo.toStdString()});
    // Away from the terminal and its shadow: exactly the prepared picture.
    const QRect open(900, 0, 380, 800);
    ASSERT_TRUE(waitFor([&] { return agreement(desk.screenshot(), *expected, open) > 0.999; }, 15))
        << agreement(desk.screenshot(), *expected, open);
    save("behind-terminal.png");

    const auto mine = host->windows();
    ASSERT_EQ(mine.size(), 1u);
    const xcb_window_t wall = mine.front();
    EXPECT_EQ(desk.frameOf(wall), QRect(QPoint(0, 0), screenPx));
    // Openbox keeps a window on every desktop by its desktop number alone and drops the
    // sticky state, which it does not know; the switch of desktops below shows the effect.
    const auto states = host->states(wall);
    for (const char* s :
         {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(has(states, s)) << s;
    EXPECT_EQ(host->desktopOf(wall), 0xFFFFFFFFu);

    auto order = [&] {
        const auto s = desk.stacking();
        auto at = [&](xcb_window_t w) { return std::find(s.begin(), s.end(), w) - s.begin(); };
        return std::make_tuple(at(term), at(wall), at(desktopWindow));
    };
    auto [t, w, d] = order();
    EXPECT_LT(t, w) << "the terminal is in front of the wallpaper";
    EXPECT_LT(w, d) << "the wallpaper is in front of the desktop window";
    // The terminal's inside still shows the terminal.
    const QImage shot = desk.screenshot();
    EXPECT_TRUE(near(shot.pixel(termFrame.center()), 0xFF26262C))
        << std::hex << shot.pixel(termFrame.center());

    // A click on the picture goes through to the desktop window and raises nothing.
    ASSERT_EQ(desk.run({"xdotool", "mousemove", "1100", "600", "click", "1"}), 0);
    EXPECT_TRUE(waitFor([&] { return desk.sawButtonPress(desktopWindow); }, 3));
    std::tie(t, w, d) = order();
    EXPECT_LT(t, w);

    // The terminal takes clicks and typing.
    const std::string marker = desk.dir().toStdString() + "/typed";
    ASSERT_EQ(desk.run({"xdotool", "mousemove", std::to_string(termFrame.center().x()),
                        std::to_string(termFrame.center().y()), "click", "1"}),
              0);
    ASSERT_EQ(desk.run({"xdotool", "type", "--delay", "20", "touch " + marker + "\n"}), 0);
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(marker); }, 5));

    // Another desktop: the picture is there too, without the terminal.
    ASSERT_EQ(desk.run({"wmctrl", "-s", "1"}), 0);
    const QRect whole(QPoint(0, 0), screenPx);
    EXPECT_TRUE(waitFor([&] { return agreement(desk.screenshot(), *expected, whole) > 0.999; }, 5))
        << agreement(desk.screenshot(), *expected, whole);
    save("other-desktop.png");
}

TEST_F(WallpaperDesktop, FirstPictureAppearsAtOnceAndAChangeCrossFades) {
    const QString a = writePicture(desk.dir(), "a.png", screenPx, red);
    const QString b = writePicture(desk.dir(), "b.png", screenPx, blue);
    ASSERT_NO_FATAL_FAILURE(startHost());
    const QPoint probe(640, 400);
    const QRgb before = desk.screenshot().pixel(probe);
    host->send({"show " + a.toStdString()});
    const auto first = sample(desk, probe, 10, [](QRgb c) { return near(c, red); });
    ASSERT_TRUE(!first.empty() && near(first.back().c, red));
    for (const Sample& s : first) // the desktop, perhaps a blank window, then the picture
        EXPECT_TRUE(near(s.c, before) || near(s.c, qRgb(0, 0, 0)) || near(s.c, red))
            << s.t << " " << std::hex << s.c;
    // Nothing further happens to it.
    for (const Sample& s : sample(desk, probe, 0.8))
        EXPECT_TRUE(near(s.c, red)) << s.t << " " << std::hex << s.c;

    host->send({"show " + b.toStdString()});
    std::vector<Sample> change;
    bool savedMid = false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        const QImage shot = desk.screenshot();
        const QRgb c = shot.pixel(probe);
        change.push_back({t.elapsed() / 1000.0, c});
        if (!savedMid && !near(c, red, 40) && !near(c, blue, 40)) {
            shot.save(desk.dir() + "/mid-fade.png");
            savedMid = true;
        }
        if (near(c, blue)) break;
    }
    ASSERT_TRUE(near(change.back().c, blue));
    // Strictly between the two, and moving from one to the other.
    std::vector<Sample> between;
    for (const Sample& s : change)
        if (!near(s.c, red) && !near(s.c, blue)) between.push_back(s);
    ASSERT_GE(between.size(), 3u) << "no cross-fade seen";
    for (const Sample& s : between) {
        EXPECT_GT(qRed(s.c), qRed(blue));
        EXPECT_LT(qRed(s.c), qRed(red));
        EXPECT_GT(qBlue(s.c), qBlue(red));
        EXPECT_LT(qBlue(s.c), qBlue(blue));
    }
    for (size_t i = 1; i < between.size(); ++i)
        EXPECT_GE(qBlue(between[i].c), qBlue(between[i - 1].c));
    const double fade = change.back().t - between.front().t;
    EXPECT_GT(fade, 0.35);
    EXPECT_LT(fade, 1.5);
    std::printf("cross-fade seen for %.2f s in %zu samples\n", fade, between.size());
}

struct Race {
    const char* name;
    QSize sizeA, sizeB; // the larger one takes longer to prepare
};
void PrintTo(const Race& c, std::ostream* os) {
    *os << c.name;
}

class ShowAThenB : public WallpaperDesktop, public testing::WithParamInterface<Race> {};

TEST_P(ShowAThenB, OnlyBEverShows) {
    const Race& r = GetParam();
    const QString a = writePicture(desk.dir(), "a.png", r.sizeA, red);
    const QString b = writePicture(desk.dir(), "b.png", r.sizeB, blue);
    ASSERT_NO_FATAL_FAILURE(startHost());
    host->send({"show " + a.toStdString(), "show " + b.toStdString()});
    const QPoint probe(640, 400);
    const auto untilB = sample(desk, probe, 15, [](QRgb c) { return near(c, blue); });
    ASSERT_TRUE(near(untilB.back().c, blue));
    // The other preparation finishes as well and must change nothing.
    const auto after = sample(desk, probe, 2.5);
    for (const auto* run : {&untilB, &after})
        for (const Sample& s : *run)
            EXPECT_FALSE(near(s.c, red, 60)) << s.t << " " << std::hex << s.c;
    for (const Sample& s : after)
        EXPECT_TRUE(near(s.c, blue)) << s.t << " " << std::hex << s.c;
}

INSTANTIATE_TEST_SUITE_P(WallpaperDesktop, ShowAThenB,
                         testing::Values(Race{"BReadyFirst", {6000, 4000}, {1280, 800}},
                                         Race{"AReadyFirst", {1280, 800}, {6000, 4000}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WallpaperDesktop, CloseBeforeReadyShowsNothing) {
    const QString a = writePicture(desk.dir(), "a.png", {6000, 4000}, red);
    ASSERT_NO_FATAL_FAILURE(startHost());
    const QImage before = desk.screenshot();
    host->send({"show " + a.toStdString(), "close"});
    ASSERT_TRUE(host->done("close"));
    for (const Sample& s : sample(desk, QPoint(640, 400), 3))
        EXPECT_TRUE(near(s.c, before.pixel(640, 400))) << s.t << " " << std::hex << s.c;
    EXPECT_TRUE(host->windows().empty());
    // Still running: closing its only windows did not end the program.
    host->send({"open"});
    EXPECT_TRUE(host->done("open", 2));
    EXPECT_TRUE(desk.alive(host->pid()));
}

TEST_F(WallpaperDesktop, NoneHidesThePicture) {
    const QString a = writePicture(desk.dir(), "a.png", screenPx, red);
    ASSERT_NO_FATAL_FAILURE(startHost());
    const QImage before = desk.screenshot();
    host->send({"show " + a.toStdString()});
    ASSERT_TRUE(waitFor([&] { return showsEverywhere(red); }, 10));
    host->send({"none"});
    EXPECT_TRUE(waitFor([&] { return showsEverywhere(before.pixel(640, 400)); }, 5))
        << "desktop " << std::hex << before.pixel(640, 400) << ", now " << seen()
        << (host->done("none", 1, 0.1) ? "" : "; the host did not answer") << "; windows "
        << host->windows().size();
    EXPECT_TRUE(host->windows().empty());
}

// The screen shrinks under a shown picture: the window follows it and the picture is
// prepared again for the new size.
TEST_F(WallpaperDesktop, FollowsItsScreensGeometry) {
    const QString photo = QStringLiteral(SOURCE_RESOURCES "/Wallpapers/forest.jpg");
    const auto large = WallpaperStore::surface(QUrl::fromLocalFile(photo), QSizeF(screenPx));
    const QSize smaller(1024, 640);
    const auto small = WallpaperStore::surface(QUrl::fromLocalFile(photo), QSizeF(smaller));
    ASSERT_TRUE(large && small);
    ASSERT_NO_FATAL_FAILURE(startHost());
    host->send({"show " + photo.toStdString()});
    ASSERT_TRUE(
        waitFor([&] { return agreement(desk.screenshot(), *large, large->rect()) > 0.999; }, 10));
    ASSERT_EQ(desk.run({"xrandr", "--newmode", "1024x640", "50", "1024", "1030", "1040", "1050",
                        "640", "645", "650", "655"}),
              0);
    ASSERT_EQ(desk.run({"xrandr", "--addmode", "screen", "1024x640"}), 0);
    ASSERT_EQ(desk.run({"xrandr", "--output", "screen", "--mode", "1024x640"}), 0);
    EXPECT_TRUE(waitFor(
        [&] {
            const QImage shot = desk.screenshot();
            return shot.size() == smaller && agreement(shot, *small, small->rect()) > 0.999;
        },
        10))
        << agreement(desk.screenshot(), *small, small->rect());
    save("smaller-screen.png");
    const auto mine = host->windows();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(desk.frameOf(mine.front()), QRect(QPoint(0, 0), smaller));
}

// At scale 2 the screen is 640 × 400 points and the picture is painted in its 1280 × 800
// device pixels: a picture of exactly that size arrives pixel for pixel.
TEST_F(WallpaperDesktop, PaintsAtDeviceResolution) {
    QImage fine(screenPx, QImage::Format_RGB32);
    for (int y = 0; y < fine.height(); ++y)
        for (int x = 0; x < fine.width(); ++x)
            fine.setPixel(x, y, ((x ^ y) & 1) ? qRgb(240, 240, 240) : qRgb(x / 5, y / 4, 120));
    const QString path = desk.dir() + "/fine.png";
    ASSERT_TRUE(fine.save(path));
    ASSERT_NO_FATAL_FAILURE(startHost({{"QT_SCALE_FACTOR", "2"}}));
    host->send({"show " + path.toStdString()});
    const QRect whole(QPoint(0, 0), screenPx);
    EXPECT_TRUE(waitFor([&] { return agreement(desk.screenshot(), fine, whole) > 0.9999; }, 10))
        << agreement(desk.screenshot(), fine, whole);
    save("scale2.png");
}

} // namespace
