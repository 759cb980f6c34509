/*
 * Steps a view by hand with chosen times and checks what its scene is told about presenting,
 * pausing, fades, resizing and the end of either object. A recording scene stores or counts the
 * callbacks, so a test can compare exactly which ones arrived. View and scene each know the other,
 * and the tests check that no link is left behind after a switch or a destruction.
 */
#include "sprite/SpriteScene.h"
#include "sprite/SpriteView.h"

#include <gtest/gtest.h>

#include <memory>

namespace snihoviia {
namespace {

struct RecordingScene : SpriteScene {
    using SpriteScene::SpriteScene;
    std::vector<double> updates;
    int moves = 0;
    int leaves = 0;
    QSizeF lastOldSize;
    void didMove(SpriteView* v) override {
        SpriteScene::didMove(v);
        ++moves;
    }
    void willMove() override {
        SpriteScene::willMove();
        ++leaves;
    }
    void didChangeSize(QSizeF old) override { lastOldSize = old; }
    void update(double now) override { updates.push_back(now); }
};

TEST(SpriteView, StepsTheSceneUnlessPaused) {
    RecordingScene scene(QSizeF(100, 100));
    SpriteView view;
    view.step(1.0); // nothing presented: nothing happens
    view.present(&scene);
    EXPECT_EQ(scene.view(), &view);
    EXPECT_EQ(scene.moves, 1);
    view.step(1.0);
    view.setPaused(true);
    view.step(1.5);
    view.setPaused(false);
    view.step(2.0);
    // Neither the step before present() nor the paused one at 1.5 may leave an entry.
    EXPECT_EQ(scene.updates, (std::vector<double>{1.0, 2.0}));
}

TEST(SpriteView, AdvancesFadesByTheClampedFrameStep) {
    RecordingScene scene(QSizeF(100, 100));
    Node n;
    scene.addChild(&n);
    SpriteView view;
    view.present(&scene);
    n.fadeOut(1.0);
    view.step(10.0); // first frame: no step yet
    EXPECT_EQ(n.alpha, 1.0);
    // 1/32 s is exact in binary, and a fade of 1 s takes the same share off alpha.
    view.step(10.03125);
    EXPECT_NEAR(n.alpha, 1 - 0.03125, 1e-12);
    // 9.96875 s have passed but only 0.05 s is added: 0.03125 + 0.05 = 0.08125.
    view.step(20.0); // a long gap counts as 0.05 s
    EXPECT_NEAR(n.alpha, 1 - 0.08125, 1e-12);
    view.setPaused(true);
    view.step(20.03125);
    EXPECT_NEAR(n.alpha, 1 - 0.08125, 1e-12) << "paused: fades stand still";
    view.setPaused(false);
    // 19.0 lies before both 20.0 and 20.03125, so the difference is negative whether or not the
    // paused step was remembered.
    view.step(19.0); // the clock went back: no step
    EXPECT_NEAR(n.alpha, 1 - 0.08125, 1e-12);
}

TEST(SpriteView, PresentingTellsBothScenes) {
    RecordingScene a(QSizeF(10, 10)), b(QSizeF(10, 10));
    SpriteView view;
    view.present(&a);
    view.present(&a); // again: no news
    EXPECT_EQ(a.moves, 1);
    view.present(&b);
    EXPECT_EQ(a.leaves, 1);
    EXPECT_EQ(a.view(), nullptr);
    EXPECT_EQ(b.view(), &view);
    view.present(nullptr);
    EXPECT_EQ(b.leaves, 1);
    EXPECT_EQ(view.scene(), nullptr);
    EXPECT_TRUE(view.render(1).isNull());
}

TEST(SpriteView, OutlivesItsSceneAndTheSceneItsView) {
    SpriteView view;
    {
        RecordingScene gone(QSizeF(10, 10));
        view.present(&gone);
    }
    EXPECT_EQ(view.scene(), nullptr);
    view.step(1.0); // must not touch the destroyed scene

    RecordingScene scene(QSizeF(10, 10));
    {
        SpriteView shortLived;
        shortLived.present(&scene);
    }
    // A view that is destroyed takes leave of its scene: one willMove, and the link is gone.
    EXPECT_EQ(scene.view(), nullptr);
    EXPECT_EQ(scene.leaves, 1);
}

TEST(SpriteView, SetSizeTellsTheSceneTheOldSize) {
    RecordingScene scene(QSizeF(100, 50));
    scene.setSize(QSizeF(200, 80));
    EXPECT_EQ(scene.size(), QSizeF(200, 80));
    EXPECT_EQ(scene.lastOldSize, QSizeF(100, 50));
}

} // namespace
} // namespace snihoviia
