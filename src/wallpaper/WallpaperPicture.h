#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QUrl>

#include <cstdint>
#include <optional>

class QPainter;

namespace snihoviia {

// What one screen's wallpaper window shows, kept apart from the window: the photo last
// asked for, the request token that tells a fresh preparation from a stale one, the
// picture on screen and the cross-fade from the one before. Main thread only; times are
// seconds on one steady clock, passed in by the caller.
class WallpaperPicture {
  public:
    static constexpr double fadeSeconds = 0.6;

    // One preparation to run: the photo at `location` for a buffer of `pixels`.
    struct Request {
        std::int64_t token = 0;
        QUrl location;
        QSize pixels;
        bool hadContents = false; // a picture was on screen when it was asked for
    };

    // Asks for `location` at `pixels` and makes every earlier request stale. No location
    // drops the picture at once and asks for nothing; neither does an empty size.
    std::optional<Request> show(const std::optional<QUrl>& location, QSize pixels);
    // Every preparation under way becomes stale; the picture stays until its window goes.
    void close();
    // A preparation's result. True when it went on screen: its token is still the latest
    // and it brought a buffer. It fades in over fadeSeconds from `now` when a picture was
    // on screen at the request; the first picture appears at once.
    bool deliver(const Request& request, std::optional<QImage> buffer, double now);

    const std::optional<QUrl>& current() const { return current_; }
    std::int64_t token() const { return token_; }
    bool hasContents() const { return !picture_.isNull(); }
    const QImage& picture() const { return picture_; }

    bool fading(double now) const;
    // The new picture's opacity at `now`, 0 to 1; 1 when no fade runs.
    double opacity(double now) const;
    // Lets go of the picture faded out, once the fade is over.
    void settle(double now);

    // Paints what is on screen at `now` over `target` (device pixels, painter untransformed):
    // the picture, over the one before while fading. Black where there is none.
    void paint(QPainter& p, const QRectF& target, double now) const;

  private:
    std::int64_t token_ = 0;
    std::optional<QUrl> current_;
    QImage picture_;
    QImage under_; // the picture fading out
    double fadeStart_ = 0;
};

// A screen frame of `points` at backing scale `scale` in pixels: each side's product
// rounded, halves away from zero. Empty for a product that is not a usable side.
QSize wallpaperPixels(QSizeF points, double scale);

} // namespace snihoviia
