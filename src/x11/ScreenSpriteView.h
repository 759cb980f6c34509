#pragma once

#include "sprite/FrameDamage.h"
#include "sprite/FrameTicker.h"
#include "sprite/ScreenView.h"
#include "XcbPresenter.h"

#include <QRegion>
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
class ScreenSpriteView : public QWindow, public ScreenView {
    Q_OBJECT
public:
    explicit ScreenSpriteView(QWindow* parent = nullptr);
    ~ScreenSpriteView() override;

    // An overlay's window over `screen` at `frame` (units of QScreen::geometry()):
    // created, paused, not yet shown.
    static std::unique_ptr<ScreenSpriteView> overScreen(QScreen* screen, const QRect& frame);

    void setPaused(bool paused) override;
    void setPreferredFramesPerSecond(int fps) override;

    int64_t framesDrawn() const { return framesDrawn_; }

    // Shown (the window source stacks it); the empty input region and the snow's shape set again once
    // mapped, for window managers that copy them to a frame only then.
    void showOnScreen() override;
    void hideFromScreen() override { hide(); }
    bool shownOnScreen() const override { return isVisible(); }
    bool exposedOnScreen() const override { return isExposed(); }
    double pixelRatio() const override { return devicePixelRatio(); }
    // The window's bounding shape: outside it the compositor shows what lies below.
    void setSnowShape(const QRegion& region) override;
    void release() override { destroy(); }
    void renew() override;

    void setMeasuring(bool on) override;
    Sent takeSent() override;

signals:
    // Qt's exposure, the overlay's stand-in for being visible or covered.
    void exposureChanged(bool exposed);

protected:
    void exposeEvent(QExposeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool frame(double now);
    // Draws the scene and sends what changed; `whole`: the server has nothing of ours.
    void drawFrame(bool whole);
    bool ensurePresenter();
    // The native window and the hints that must be set before it is mapped.
    void createNative();

    FrameTicker ticker_;
    bool exposed_ = false;
    QRegion shape_;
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
