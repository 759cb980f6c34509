// Records the root window of $DISPLAY as frames 000.png, 001.png, … into a folder,
// at a steady rate for a given time, scaled down. One capture costs one round trip,
// so it keeps up where starting an image program per frame does not. A frame that
// comes due while the last one is still being saved is dropped, not delayed; the
// closing line says how many frames were kept and at what rate.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

QImage grab(xcb_connection_t* c, xcb_window_t root, int w, int h) {
    const auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, w, h, ~0u);
    xcb_get_image_reply_t* r = xcb_get_image_reply(c, cookie, nullptr);
    if (!r) return {};
    // A 24-bit screen comes as 32-bit pixels, blue first: Qt's RGB32.
    QImage img;
    if (r->depth == 24 && xcb_get_image_data_length(r) >= w * h * 4)
        img = QImage(xcb_get_image_data(r), w, h, w * 4, QImage::Format_RGB32).copy();
    std::free(r);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("snihoviia-record"));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Records the X screen ($DISPLAY) as numbered PNG frames."));
    cli.addHelpOption();
    cli.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("where the frames go"));
    const QCommandLineOption fpsOpt(QStringLiteral("fps"), QStringLiteral("frames per second (default 12.5)"),
                                    QStringLiteral("rate"), QStringLiteral("12.5"));
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("how long (default 20)"),
                                        QStringLiteral("s"), QStringLiteral("20"));
    const QCommandLineOption widthOpt(QStringLiteral("width"),
                                      QStringLiteral("frame width in pixels, height to scale (default: the screen's)"),
                                      QStringLiteral("px"), QStringLiteral("0"));
    cli.addOptions({fpsOpt, secondsOpt, widthOpt});
    cli.process(app);
    bool okFps = false, okSeconds = false, okWidth = false;
    const double fps = cli.value(fpsOpt).toDouble(&okFps);
    const double seconds = cli.value(secondsOpt).toDouble(&okSeconds);
    const int width = cli.value(widthOpt).toInt(&okWidth);
    if (cli.positionalArguments().size() != 1 || !okFps || !okSeconds || !okWidth || fps <= 0 || fps > 60 ||
        seconds <= 0 || width < 0)
        cli.showHelp(2);
    const QDir out(cli.positionalArguments().first());
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "snihoviia-record: cannot make %s\n", qPrintable(out.path()));
        return 1;
    }

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "snihoviia-record: cannot open the X display\n");
        return 1;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration<double>(1.0 / fps);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    int kept = 0;
    for (auto due = start; due < end; due += std::chrono::duration_cast<Clock::duration>(period)) {
        if (Clock::now() > due + period) continue; // fell behind: drop this one
        std::this_thread::sleep_until(due);
        QImage img = grab(c, screen->root, screen->width_in_pixels, screen->height_in_pixels);
        if (img.isNull()) break;
        if (width > 0 && width != img.width())
            img = img.scaledToWidth(width, Qt::SmoothTransformation);
        img.save(out.filePath(QStringLiteral("%1.png").arg(kept++, 3, 10, QLatin1Char('0'))), "PNG", 80);
    }
    xcb_disconnect(c);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("recorded %d frames in %.1f s (%.1f per second)\n", kept, took, kept / std::max(took, 1e-3));
    return kept > 0 ? 0 : 1;
}
