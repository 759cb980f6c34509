// The switches that act on the running program: --prefill, --debug, --snapshot.
#include "AppDelegate.h"

#include "scene/SnowScene.h"

#include <QFile>
#include <QBuffer>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cstdio>

namespace snihoviia {

namespace {

// Flushed after each line, since stdout to a pipe or a file is fully buffered and the lines would
// otherwise show up late or be lost with a crash.
void printLine(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The value after the first occurrence of `flag`, if there is one.
std::optional<QString> valueAfter(const QStringList& args, const QString& flag) {
    // The next argument is taken whatever it looks like: "--snapshot --debug" gives the path
    // "--debug". A flag that stands last gives nothing.
    const qsizetype i = args.indexOf(flag);
    if (i < 0 || i + 1 >= args.size()) return std::nullopt;
    return args[i + 1];
}

} // namespace

void AppDelegate::runDebugOptions(const QStringList& args) {
    // The lambdas below run seconds later; this pointer turns null when the delegate is destroyed,
    // and each of them tests it first.
    QPointer<AppDelegate> self(this);
    if (args.contains(QStringLiteral("--prefill"))) {
        QTimer::singleShot(2000, this, [self] {
            if (!self) return;
            for (auto& o : self->overlays_) o->scene()->debugFill();
        });
    }
    if (args.contains(QStringLiteral("--debug"))) {
        printLine(QStringLiteral("launch: screens=%1").arg(overlays_.size()));
        for (auto& o : overlays_) o->view()->setMeasuring(true);
        debugTimer_.setInterval(2000);
        connect(&debugTimer_, &QTimer::timeout, this, [self] {
            if (!self) return;
            for (size_t i = 0; i < self->overlays_.size(); ++i) {
                const Overlay& o = *self->overlays_[i];
                printLine(QStringLiteral("screen %1: %2 paused=%3 fps=%4")
                              .arg(i)
                              .arg(o.scene()->debugSummary(),
                                   o.view()->isPaused() ? QStringLiteral("true")
                                                        : QStringLiteral("false"))
                              .arg(o.view()->preferredFramesPerSecond()));
                o.view()->setMeasuring(true); // also on overlays made since
                // Pixels go to the server as 4 bytes each.
                const ScreenView::Sent sent = o.view()->takeSent();
                // At least 1, so an interval in which no frame was sent divides by one and not by
                // zero. With 60 frames and 1536000 pixels, KB/frame is 1536000 * 4 / 60 / 1024 =
                // 100.
                const double n = double(std::max<int64_t>(1, sent.frames));
                printLine(QString::asprintf("sent %zu: frames=%lld rects/frame=%.0f "
                                            "KB/frame=%.1f floorKB/frame=%.1f wholeFrames=%lld",
                                            i, static_cast<long long>(sent.frames), sent.rects / n,
                                            sent.pixels * 4 / n / 1024, sent.floorPixels * 4 / n / 1024,
                                            static_cast<long long>(sent.wholeFrames)));
            }
        });
        debugTimer_.start();
    }
    if (const auto path = valueAfter(args, QStringLiteral("--snapshot"))) {
        // The path is copied into the lambda, because the optional it comes from is gone long
        // before the timer fires.
        QTimer::singleShot(snapshotDelayMs, this, [self, p = *path] {
            if (self) self->snapshot(p);
        });
    }
}

void AppDelegate::snapshot(const QString& path) {
    if (overlays_.empty()) {
        printLine(QStringLiteral("snapshot: no texture"));
        return;
    }
    const Overlay& first = *overlays_.front();
    const QImage tex = first.view()->render(first.scene()->pixelScale);
    if (tex.isNull()) {
        printLine(QStringLiteral("snapshot: no texture"));
        return;
    }
    const int w = tex.width();
    const int h = tex.height();
    // The height that keeps the proportions at a width of 1440: a 2560x1600 texture gives 1600 *
    // 1440 / 2560 = 900. The fraction is cut off.
    const int outH = static_cast<int>(double(h) * 1440.0 / std::max(w, 1));
    QImage out(1440, outH, QImage::Format_ARGB32_Premultiplied);
    // A null image comes from a height that was cut down to 0 (a texture 2000 wide and 1 high) or
    // from failed allocation; painting on it would do nothing.
    if (out.isNull()) return;
    // A new QImage holds undefined pixels, so it is filled before drawing. The dark blue shows
    // through wherever the texture is transparent.
    out.fill(QColor::fromRgbF(0.07f, 0.1f, 0.2f));
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(0, 0, 1440, outH), tex);
    }
    // Encoded in memory first: the target file is opened and truncated only after the encoding has
    // worked, so a failure there leaves an older picture as it was.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!out.save(&buffer, "PNG") || png.isEmpty()) return;
    QFile file(path);
    // A write that takes fewer bytes than the whole PNG counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size()) {
        printLine(QStringLiteral("snapshot: ") + file.errorString());
        return;
    }
    file.close();
    // The path goes in last, so a "%1" within a file name is not taken for a placeholder.
    printLine(QStringLiteral("snapshot: saved %1x%2 -> %3").arg(w).arg(h).arg(path));
}

} // namespace snihoviia
