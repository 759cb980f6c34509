// The wallpaper on desktops that draw their own desktop window: it goes through the
// desktop's own background, the icons stay in front of it, and the user's background
// comes back exactly when the wallpaper is switched off, on quit, and at the start
// after a run that was killed. Each case is one real desktop on its own Xvfb, with a
// session bus and a fresh home.
#include "DesktopRun.h"

using namespace snihoviia::test;

namespace {

class DesktopBackgroundTest : public DesktopRun, public ::testing::WithParamInterface<DesktopCase> {
protected:
    void SetUp() override { case_ = &GetParam(); }
};

TEST_P(DesktopBackgroundTest, PictureBehindTheIconsAndTheUsersBackgroundAlwaysComesBack) {
    const DesktopCase& c = GetParam();
    bringUp();
    if (IsSkipped() || HasFatalFailure()) return;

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
