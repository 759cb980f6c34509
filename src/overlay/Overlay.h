#pragma once

#include "sprite/ScreenView.h"

#include <QObject>
#include <QRegion>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

#include <QScreen>

namespace snihoviia {

class Settings;
class SnowScene;
class WindowTracker;

// The click-through window over one whole screen and the snow scene it shows.
// Created hidden and not allowed to animate; the controller shows it and sets
// `allowed`. While its view is paused it asks the tracker about window changes when
// told of one (recheck()), at the tracker's fast rate while that is hot, and every
// few seconds in case a change went untold, and wakes the view when the scene has
// work again. The view on screen is the platform's: an X11 window, a layer surface.
class Overlay : public QObject {
    Q_OBJECT
public:
    // `frame`: where the screen is, in the units of QScreen::geometry() (Qt's own idea
    // of it may be out of date); `view` shows the scene there.
    Overlay(QScreen* screen, Settings& settings, WindowTracker& tracker, const QRect& frame,
            std::unique_ptr<ScreenView> view);
    ~Overlay() override;

    bool allowed() const { return allowed_; }
    // Unpauses the view when true, pauses it when false.
    void setAllowed(bool allowed);

    // Stops the timer, pauses the view, detaches the scene and takes the window away.
    void close();

    ScreenView* view() const { return view_.get(); }
    SnowScene* scene() const { return scene_.get(); }
    QScreen* screen() const { return screen_; }

    // The window on screen: shown above everything, click-through set again once mapped.
    void orderFront();
    void orderOut();

    // A new native window in place of the old one (ScreenView::renew()); the scene
    // and its piles stay.
    void renewWindow();

    // Whether a full-screen window is front-most on this screen: the window is then
    // hidden and its scene paused, its piles kept.
    bool covered() const { return covered_; }
    // The part of the window the snow shows in (window pixels): the screen less its panels.
    const QRegion& shape() const { return shape_; }
    // Something may have changed (a window, a setting): looks now whether the scene
    // has work again.
    void recheck();

    static constexpr int safetyIntervalMs = 4000;
    static constexpr int followIntervalMs = 250;

signals:
    void exposureChanged(Overlay* overlay, bool exposed);

private:
    void wakeTick();
    // Panels, struts and full-screen windows from the tracker, after a change of it.
    void followDesktop();
    // A view the window system fits between the panels: the scene covers that part.
    void fitScene(const QSizeF& fitted, double topInset);
    // The docks on the bottom edge that carry caps of their own.
    void setDockLedges(std::vector<QRectF> docks);

    QPointer<QScreen> screen_;
    Settings& settings_;
    WindowTracker& tracker_;
    std::unique_ptr<SnowScene> scene_;
    std::unique_ptr<ScreenView> view_;
    QTimer wakeTimer_;
    QRectF frame_; // the screen, desktop points
    QRegion shape_;
    int64_t seenGeneration_ = 0;
    bool allowed_ = false;
    bool wanted_ = false; // shown by the controller
    bool covered_ = false;
    // The size the view was last fitted to: a layer surface hidden behind a full-screen
    // window is fitted to nothing, and the scene keeps its place meanwhile.
    std::optional<QSizeF> lastFitted_;
    bool closed_ = false;
};

} // namespace snihoviia
