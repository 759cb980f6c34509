#pragma once

#include "SpriteView.h"

#include <QRegion>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <optional>

namespace snihoviia {

// A sprite view on screen, as an overlay drives it: one per screen, drawn above the
// ordinary windows, never taking a click or the focus. An X11 window or a Wayland
// layer surface.
class ScreenView : public SpriteView {
public:
    // Shown above the windows (again); taken off the screen.
    virtual void showOnScreen() = 0;
    virtual void hideFromScreen() = 0;
    virtual bool shownOnScreen() const = 0;
    // Whether the window system shows it now (not covered, mapped).
    virtual bool exposedOnScreen() const = 0;
    // Device pixels per point.
    virtual double pixelRatio() const = 0;
    // The part of the view the snow shows in (view pixels): the screen less its panels.
    virtual void setSnowShape(const QRegion& region) { (void)region; }
    // Where the window system itself fits the view between the panels, the view's
    // size in points as fitted (the overlay's scene then covers only that); none
    // where the view covers the whole screen.
    virtual std::optional<QSizeF> fittedSize() const { return std::nullopt; }
    // Gives up what the window system holds for it; it is not shown again.
    virtual void release() = 0;
    // A new native window in place of the old one, shown if the old one was: for a
    // compositing manager that took over while the old one was mapped (xfwm4 --replace
    // never composites such a window). Nothing where the view needs none.
    virtual void renew() {}

    // Told when exposedOnScreen() changes, and when fittedSize() or pixelRatio() did.
    std::function<void(bool exposed)> onExposure;
    std::function<void()> onResize;

    // What the frames sent to the window system since the last take, and the floor
    // under it (the pixels the changed sprites cover), counted once measuring is on.
    struct Sent {
        int64_t frames = 0, rects = 0, pixels = 0, floorPixels = 0, wholeFrames = 0;
    };
    virtual void setMeasuring(bool on) = 0;
    virtual Sent takeSent() = 0;
};

} // namespace snihoviia
