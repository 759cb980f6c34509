#pragma once

#include "SpriteView.h"

#include <QRasterWindow>
#include <QTimer>

namespace snihoviia {

// The sprite view on screen: a translucent window that steps its scene from a
// precise timer at the preferred rate and repaints the whole window each frame
// (cheaper on X11 than splintered damage regions). The painter works in points;
// the backing store has the screen's device pixels, so the tree is drawn at device
// resolution. Paused: no frame callback and no repaint.
class ScreenSpriteView : public QRasterWindow, public SpriteView {
    Q_OBJECT
public:
    explicit ScreenSpriteView(QWindow* parent = nullptr);

    void setPaused(bool paused) override;
    void setPreferredFramesPerSecond(int fps) override;

    int64_t framesDrawn() const { return framesDrawn_; }

signals:
    // Qt's exposure, the overlay's stand-in for being visible or covered.
    void exposureChanged(bool exposed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    void tick();
    void schedule(double now);

    QTimer timer_;
    double nextFrame_ = -1; // monotonic seconds of the next frame's deadline
    bool exposed_ = false;
    int64_t framesDrawn_ = 0;
};

} // namespace snihoviia
