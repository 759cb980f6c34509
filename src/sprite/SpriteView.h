#pragma once

#include <QImage>

namespace snihoviia {

class SpriteScene;

// What a scene needs of the view that shows it: the paused flag, a target frame
// rate, and one frame step (the scene's update, then its fades). The on-screen view
// drives step() from a timer; tests and the simulator call it with their own clock.
class SpriteView {
public:
    virtual ~SpriteView();

    // Shows `scene` (or nothing); the previous scene is told it left.
    void present(SpriteScene* scene);
    SpriteScene* scene() const { return scene_; }

    bool isPaused() const { return paused_; }
    virtual void setPaused(bool paused) { paused_ = paused; }
    int preferredFramesPerSecond() const { return fps_; }
    virtual void setPreferredFramesPerSecond(int fps) { fps_ = fps; }

    // One displayed frame at `now` (seconds). Does nothing while paused.
    void step(double now);

    // The scene drawn at `pixelScale` device pixels per point over `background`.
    QImage render(double pixelScale, QColor background = Qt::transparent) const;

    // Called by a scene's destructor.
    void sceneDestroyed(SpriteScene* scene) {
        if (scene_ == scene) scene_ = nullptr;
    }

private:
    SpriteScene* scene_ = nullptr;
    bool paused_ = false;
    int fps_ = 60;
    double lastStep_ = -1;
};

} // namespace snihoviia
