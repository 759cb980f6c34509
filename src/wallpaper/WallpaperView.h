#pragma once

#include "WallpaperPicture.h"

#include <QRasterWindow>
#include <QTimer>

#include <functional>

namespace snihoviia {

// The window that paints a wallpaper picture: opaque, at device resolution (the buffer
// has the screen's pixel size and is blitted one to one). While a cross-fade runs it
// repaints about 60 times a second, otherwise only when exposed.
class WallpaperView : public QRasterWindow {
    Q_OBJECT
  public:
    // `passClicks` once it is mapped.
    WallpaperView(WallpaperPicture& picture, std::function<void(QWindow*)> passClicks);

    // Repaints until the picture's fade is over.
    void animateFade();

    // Seconds on the steady clock the fades are timed by.
    static double now();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

  private:
    void tick();

    WallpaperPicture& picture_;
    std::function<void(QWindow*)> passClicks_;
    QTimer timer_;
    bool exposed_ = false;
};

} // namespace snihoviia
