#pragma once

#include "sprite/FrameDamage.h"
#include "sprite/SpriteView.h"
#include "XcbPresenter.h"

#include <QTimer>
#include <QWindow>

#include <memory>
#include <vector>

namespace snihoviia {

// The sprite view on screen: a translucent window that steps its scene from a
// precise timer at the preferred rate and sends each frame, drawn at device
// resolution, to the X server itself. Qt does not paint the window: a backing
// store would be cleared and flushed whole every frame. Only the tiles where a
// sprite moved, changed or vanished are drawn afresh and sent, through a small
// buffer (all of the frame once most of it changed), so still piles and garlands
// cost nothing between the flakes. Paused: no frame callback and no repaint.
class ScreenSpriteView : public QWindow, public SpriteView {
    Q_OBJECT
public:
    explicit ScreenSpriteView(QWindow* parent = nullptr);
    ~ScreenSpriteView() override;

    void setPaused(bool paused) override;
    void setPreferredFramesPerSecond(int fps) override;

    int64_t framesDrawn() const { return framesDrawn_; }

    // What the frames sent to the X server since the last take, and the floor under
    // it (the pixels the changed sprites cover), counted once measuring is on.
    struct Sent {
        int64_t frames = 0, rects = 0, pixels = 0, floorPixels = 0, wholeFrames = 0;
    };
    void setMeasuring(bool on);
    Sent takeSent();

signals:
    // Qt's exposure, the overlay's stand-in for being visible or covered.
    void exposureChanged(bool exposed);

protected:
    void exposeEvent(QExposeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void tick();
    void schedule(double now);
    // Draws the scene and sends what changed; `whole`: the server has nothing of ours.
    void drawFrame(bool whole);
    bool ensurePresenter();

    QTimer timer_;
    double nextFrame_ = -1; // monotonic seconds of the next frame's deadline
    bool exposed_ = false;
    int64_t framesDrawn_ = 0;

    std::unique_ptr<XcbPresenter> presenter_;
    QSize presenterFor_; // the window's size in points when the presenter was made
    double presenterScale_ = 0; // and its device pixels per point
    FrameDamage damage_;
    std::vector<DrawOp> ops_; // of the frame being drawn
    bool measuring_ = false;
    Sent sent_;
};

} // namespace snihoviia
