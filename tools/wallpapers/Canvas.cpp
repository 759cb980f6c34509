/*
 * Provides the bitmap a scene is painted on and the whole-picture operations that combine and
 * finish layers. Paint maps the logical plane onto a bitmap, so scene code draws in units, while
 * over(), blur(), grain() and vignette() work in pixels. glow() draws through whatever transform
 * and composition mode its painter already has.
 */
#include "Canvas.h"

#include "Rng.h"

#include <QRadialGradient>

#include <cmath>
#include <vector>

namespace art {

Canvas::Canvas(int w, int h) : width(w), height(h), unit(w / planeWidth) {
    image = *snihoviia::makeBitmap(w, h);
    image.fill(Qt::black);
}

QImage Canvas::layer() const {
    return *snihoviia::makeBitmap(width, height);
}

Paint::Paint(QImage& target, const Canvas& c) : BitmapPainter(target, false) {
    // Each axis has its own factor, so a canvas that is not 16:9 stretches the scene instead of
    // cropping it. At 1920 × 1080 both factors are 0.5.
    scale(c.unit, c.height / planeHeight);
}

void over(QImage& dst, const QImage& src, QPainter::CompositionMode mode, double opacity) {
    QPainter p(&dst);
    p.setCompositionMode(mode);
    p.setOpacity(opacity);
    p.drawImage(0, 0, src);
}

namespace {

QGradientStops gaussianStops(const QColor& c) {
    QGradientStops stops;
    const double tail = std::exp(-4.5);
    for (int i = 0; i <= 16; ++i) {
        const double t = i / 16.0;
        // Subtracting the tail and rescaling makes the curve run from exactly 1 at the centre to
        // exactly 0 at the edge, so no faint disc outline shows. Halfway out, t = 0.5 gives about
        // 0.32.
        const double a = (std::exp(-4.5 * t * t) - tail) / (1 - tail);
        QColor s = c;
        s.setAlphaF(static_cast<float>(c.alphaF() * a));
        stops << QGradientStop(t, s);
    }
    return stops;
}

} // namespace

void glow(QPainter& p, QPointF centre, double r, const QColor& colour) {
    if (r <= 0) return;
    snihoviia::fillRadialGradient(p, centre, 0, centre, r, gaussianStops(colour));
}

void glow(QPainter& p, QPointF centre, double rx, double ry, const QColor& colour) {
    if (rx <= 0 || ry <= 0) return;
    p.save();
    p.translate(centre);
    // Squeezing the y axis turns the circle of radius rx into the ellipse: rx 100 and ry 50 give a
    // factor of 0.5.
    p.scale(1, ry / rx);
    glow(p, QPointF(0, 0), rx, colour);
    p.restore();
}

namespace {

// One box pass of radius r along rows (step 1) or columns (step = row length).
void boxPass(std::uint8_t* base, int count, int length, qsizetype lineStep, qsizetype pixelStep,
             int r, std::vector<std::uint32_t>& buf) {
    const int w = 2 * r + 1;
    buf.resize(static_cast<size_t>(length) * 4);
    for (int line = 0; line < count; ++line) {
        std::uint8_t* px = base + line * lineStep;
        // The line is copied first because the results overwrite pixels that the sliding window
        // still has to read.
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 4; ++ch)
                buf[i * 4 + ch] = px[i * pixelStep + ch];
        std::uint32_t sum[4] = {0, 0, 0, 0};
        // Positions beyond either end repeat the end pixel, so the borders do not darken.
        auto at = [&](int i, int ch) { return buf[std::clamp(i, 0, length - 1) * 4 + ch]; };
        for (int ch = 0; ch < 4; ++ch)
            for (int i = -r; i <= r; ++i)
                sum[ch] += at(i, ch);
        for (int i = 0; i < length; ++i) {
            for (int ch = 0; ch < 4; ++ch) {
                px[i * pixelStep + ch] = static_cast<std::uint8_t>((sum[ch] + w / 2) / w);
                // The window slides by one: the pixel entering on the right is added and the one
                // leaving on the left dropped, so the cost does not grow with r. The unsigned
                // difference may wrap, but the sum still comes out right.
                sum[ch] += at(i + r + 1, ch) - at(i - r, ch);
            }
        }
    }
}

void boxBlur(QImage& img, double sigma) {
    // Three boxes of this width make a Gaussian of the given deviation.
    const int r =
        std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    std::vector<std::uint32_t> buf;
    const qsizetype bpl = img.bytesPerLine();
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(img.bits(), img.height(), img.width(), bpl, 4, r, buf);
        // Swapping the two strides makes the same routine run down the columns.
        boxPass(img.bits(), img.width(), img.height(), 4, bpl, r, buf);
    }
}

} // namespace

void blur(QImage& img, double sigma) {
    if (sigma < 0.4) return;
    if (sigma <= 6) {
        boxBlur(img, sigma);
        return;
    }
    // The copy is reduced until a deviation of 4 there equals sigma here: sigma 20 gives f = 5, so
    // 3840 pixels become 768.
    const double f = sigma / 4;
    const QSize small(std::max(1, static_cast<int>(img.width() / f)),
                      std::max(1, static_cast<int>(img.height() / f)));
    QImage reduced = img.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    boxBlur(reduced, 4);
    img = reduced.scaled(img.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void grain(QImage& img, double sigma, std::uint32_t seed) {
    Rng rng(seed);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // One deviate serves all three colour channels, so the grain changes brightness and
            // does not add coloured specks.
            const int n = static_cast<int>(std::lround(rng.normal() * sigma));
            const QRgb c = row[x];
            row[x] = qRgba(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255), qAlpha(c));
        }
    }
}

void vignette(QImage& img, double strength) {
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    const QPointF c(img.width() / 2.0, img.height() / 2.0);
    // Half the diagonal, so t = 1 falls on the corners. With strength 0.5 the grey multiplied in
    // there is 127.
    const double r = std::hypot(c.x(), c.y());
    QRadialGradient g(c, r);
    for (int i = 0; i <= 8; ++i) {
        const double t = i / 8.0;
        const int v = static_cast<int>(255 * (1 - strength * smoothstep(0.45, 1.0, t)));
        g.setColorAt(t, QColor(v, v, v));
    }
    p.fillRect(img.rect(), g);
}

} // namespace art
