// State application: overlays, frame rates, tracker, fireplace, occlusion, sleep,
// the wallpaper windows and shaking, on Qt's offscreen screen.
#include "AppFixture.h"

#include "tray/StatusItem.h"
#include "scene/SnowScene.h"

#include <QGuiApplication>

namespace snihoviia::test {
namespace {

class LifecycleTest : public AppTest {
protected:
    // Every overlay shown and animating, or every one hidden and paused.
    void expectOverlays(bool shown) {
        // Without this an empty list would pass, as the loop would check nothing. A failed ASSERT
        // leaves only this helper; the calling test goes on.
        ASSERT_FALSE(app->overlays().empty());
        for (const auto& o : app->overlays()) {
            EXPECT_EQ(o->view()->shownOnScreen(), shown);
            EXPECT_EQ(o->allowed(), shown);
            EXPECT_EQ(o->view()->isPaused(), !shown);
        }
    }
    // Compared with the scripted source's clock, not with real time, so the answer does not depend
    // on how fast the test runs.
    bool trackerWoken() const { return tracker.hotUntil() > source.clock; }
};

TEST_F(LifecycleTest, NothingToDecorateHidesEveryOverlayButTheFireplaceFollowsItsSetting) {
    settings.setEnabled(false);
    settings.setGarlands(false);
    settings.setFir(false);
    settings.setFireplace(true);
    make().rebuildWindows();
    // Overlays are built for each screen even with nothing to draw; they are only hidden and
    // paused.
    EXPECT_EQ(app->overlays().size(), size_t(QGuiApplication::screens().size()));
    expectOverlays(false);
    EXPECT_FALSE(trackerWoken());
    EXPECT_TRUE(app->fireplace().wanted());
}

TEST_F(LifecycleTest, FirAloneKeepsTheOverlaysOnScreenAndWakesTheTracker) {
    // Snow and garlands go off while the fir keeps its default, which is on.
    settings.setEnabled(false);
    settings.setGarlands(false);
    make().rebuildWindows();
    expectOverlays(true);
    EXPECT_TRUE(trackerWoken());
    EXPECT_FALSE(app->fireplace().wanted());
}

TEST_F(LifecycleTest, EconomyModeSetsEveryOverlaysRate) {
    make().rebuildWindows();
    // Economy mode is on by default, so the rate goes from 30 to 60 and back to 30.
    for (const auto& o : app->overlays()) EXPECT_EQ(o->view()->preferredFramesPerSecond(), 30);
    app->toggleEco();
    for (const auto& o : app->overlays()) EXPECT_EQ(o->view()->preferredFramesPerSecond(), 60);
    app->toggleEco();
    for (const auto& o : app->overlays()) EXPECT_EQ(o->view()->preferredFramesPerSecond(), 30);
}

TEST_F(LifecycleTest, HiddenOverlayPausesAloneAndResumesWhenExposedAgain) {
    make().rebuildWindows();
    // A plain pointer into the controller's list, good only until the windows are rebuilt.
    Overlay* o = app->overlays()[0].get();
    // Called directly, in place of a real change of exposure. The setting stays on, so the pause
    // comes from the exposure alone.
    app->exposureChanged(o, false);
    EXPECT_FALSE(o->allowed());
    EXPECT_TRUE(o->view()->isPaused());
    app->exposureChanged(o, true);
    EXPECT_TRUE(o->allowed());
    EXPECT_FALSE(o->view()->isPaused());

    // An overlay that is not one of ours changes nothing, and exposure alone does not
    // bring back an overlay while nothing is decorated.
    QScreen* screen = QGuiApplication::primaryScreen();
    // Made with the same screen, settings and tracker as a real overlay, so only its absence from
    // the controller's list sets it apart.
    Overlay stranger(screen, settings, tracker, screen->geometry(),
                     AppServices::x11View(screen, screen->geometry(), screen->geometry()));
    app->exposureChanged(&stranger, true);
    EXPECT_FALSE(stranger.allowed());
    settings.setEnabled(false);
    settings.setGarlands(false);
    settings.setFir(false);
    // Hides `o` for the new settings first, so the exposure that follows would be the one thing
    // bringing it back.
    app->applyState();
    app->exposureChanged(o, true);
    EXPECT_FALSE(o->allowed());
    EXPECT_TRUE(o->view()->isPaused());
}

TEST_F(LifecycleTest, SleepStopsTheFireplaceAndHidesOverlaysWakeBringsThemBackAtTheCurrentVolume) {
    settings.setFireplace(true);
    make().rebuildWindows();
    // Kept to compare at the end: the same address shows that waking reused the scene and its
    // snow.
    SnowScene* scene = app->overlays()[0]->scene();
    EXPECT_TRUE(app->fireplace().wanted());
    app->wentToSleep();
    EXPECT_TRUE(app->asleep());
    EXPECT_FALSE(app->fireplace().wanted());
    expectOverlays(false);
    // Changed during sleep, so waking has to read the setting again instead of restoring the
    // volume it had before.
    settings.setFireVolume(20);
    app->wokeUp();
    EXPECT_TRUE(app->fireplace().wanted());
    // The fireplace holds the mapped volume, not the 20 from the setting.
    EXPECT_FLOAT_EQ(app->fireplace().volume(), Fireplace::mappedVolume(20));
    expectOverlays(true);
    EXPECT_EQ(app->overlays()[0]->scene(), scene) << "sleep rebuilds nothing";
}

TEST_F(LifecycleTest, WithoutACompositorTheOverlaysStayHidden) {
    // Set before make(), which passes the services to the controller.
    services.compositorRunning = [] { return false; };
    make().start({});
    expectOverlays(false);
}

TEST_F(LifecycleTest, OverlaysNotAllowedStayHiddenWhileFireplaceAndWallpaperWorkOn) {
    // Three things could bring the overlays up: the start, a window being exposed, and waking.
    // Each is tried in turn and none may show them, while the fire and the wallpaper do not depend
    // on this switch.
    services.overlaysAllowed = false;
    settings.setFireplace(true);
    make().start({});
    expectOverlays(false);
    Overlay* o = app->overlays()[0].get();
    app->exposureChanged(o, true);
    EXPECT_FALSE(o->allowed());
    app->wentToSleep();
    app->wokeUp();
    expectOverlays(false);
    EXPECT_TRUE(app->fireplace().wanted());
    // A bare action carrying a photo's id is enough, because pickWallpaper() takes the choice from
    // the action's data.
    QAction village;
    village.setData(photos[1].id);
    app->pickWallpaper(&village);
    ASSERT_FALSE(madeWallpapers.empty());
    // The last log belongs to the newest window, however many were made before it.
    EXPECT_EQ(madeWallpapers.back()->shown, photos[1].url);
}

TEST_F(LifecycleTest, WallpaperWindowsFollowTheChoice) {
    make().rebuildWindows();
    EXPECT_TRUE(app->wallpaper().windows().empty());
    QAction village;
    village.setData(photos[1].id);
    app->pickWallpaper(&village);
    ASSERT_EQ(app->wallpaper().windows().size(), size_t(QGuiApplication::screens().size()));
    // A shared copy of the log, so `closed` can still be read after the window is gone and the
    // list has grown.
    const auto w = madeWallpapers.at(0);
    EXPECT_EQ(w->shown, photos[1].url);
    app->pickWallpaper(&village);
    EXPECT_EQ(w->shows, 1) << "the photo already shown is not prepared again";

    app->rebuildWindows(); // a change of screens: new windows for the same choice
    EXPECT_TRUE(w->closed);
    // One window from the first choice and one from the rebuild, on the single offscreen screen.
    ASSERT_EQ(madeWallpapers.size(), 2u);
    EXPECT_EQ(madeWallpapers[1]->shown, photos[1].url);

    // An empty text is a choice of its own: no wallpaper. The action further down has no data at
    // all, and that is no choice.
    QAction none;
    none.setData(QString());
    app->pickWallpaper(&none);
    EXPECT_EQ(settings.wallpaper(), QString());
    EXPECT_TRUE(madeWallpapers[1]->closed);
    EXPECT_TRUE(app->wallpaper().windows().empty());

    QAction nothing; // an item without a text changes nothing
    // Sets a known value after the wallpaper was cleared; otherwise an ignored item and one that
    // clears the setting would look alike.
    settings.setWallpaper(photos[0].id);
    app->pickWallpaper(&nothing);
    EXPECT_EQ(settings.wallpaper(), photos[0].id);
}

TEST_F(LifecycleTest, OwnPhotoAndCreditsGoThroughTheDialogs) {
    std::vector<Photo> credited;
    // Plays a dialog in which the user has picked a file. Both settings are stored before
    // applied() is called, because the controller reads them at that point to choose what to show.
    services.chooseOwnPhoto = [this](Settings& s, std::function<void()> applied) {
        s.setCustomWallpaper(photos[0].url.toLocalFile());
        s.setWallpaper(QStringLiteral("custom"));
        applied();
    };
    services.showCredits = [&](const std::vector<Photo>& p) { credited = p; };
    make().rebuildWindows();
    app->chooseOwnPhoto();
    ASSERT_FALSE(app->wallpaper().windows().empty());
    EXPECT_EQ(madeWallpapers[0]->shown, photos[0].url);
    app->showCredits();
    EXPECT_EQ(credited, photos);
}

TEST_F(LifecycleTest, ShakeShedsEveryPile) {
    make().rebuildWindows();
    SnowScene* scene = app->overlays()[0]->scene();
    scene->update(1.0); // the first frame builds the ledges
    scene->debugFill();
    // Adds up the heights of all surfaces, so one pile left anywhere keeps the sum above 0.
    auto snow = [scene] {
        double sum = 0;
        for (const Surface* s : scene->surfaces)
            for (double h : s->h) sum += h;
        return sum;
    };
    // Checks that there is snow to shed; without it the check after the shake would prove nothing.
    ASSERT_GT(snow(), 0);
    app->shake();
    EXPECT_EQ(snow(), 0);
}

TEST_F(LifecycleTest, StartBuildsTheIconAndExportedMenuAndTheIconFollowsSnow) {
    // The fixture leaves the icon out, so it has to be asked for before make().
    services.statusItem = true;
    make().start({});
    ASSERT_NE(app->statusItem(), nullptr);
    EXPECT_EQ(app->statusItem()->tray().toolTip(), QStringLiteral("Сніговія"));
    EXPECT_TRUE(app->statusItem()->isOn());
    EXPECT_FALSE(app->statusItem()->tray().icon().isNull());
    // The exported menu has its items from the start, before anyone opens it.
    EXPECT_FALSE(app->menu().exported().actions().isEmpty());
    ASSERT_NE(app->editMenu(), nullptr);
    app->toggleEnabled();
    EXPECT_FALSE(app->statusItem()->isOn());
    // Turning the snow off changes the icon but keeps the overlays in the list.
    EXPECT_FALSE(app->overlays().empty());
}

TEST_F(LifecycleTest, DebugPrintsTheLaunchLineAtStart) {
    ::testing::internal::CaptureStdout();
    // The event loop is not run here, so no two-second report can follow and the output can be
    // compared whole.
    make().start({QStringLiteral("snihoviia"), QStringLiteral("--debug")});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "launch: screens=" + std::to_string(app->overlays().size()) + "\n");
}

} // namespace
} // namespace snihoviia::test
