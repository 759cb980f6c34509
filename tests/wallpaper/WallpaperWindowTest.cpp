// The wallpaper window on Qt's offscreen platform: the real window, the real thread pool
// and real photo files, judged by the window's visibility and its painted pixels.
#include "wallpaper/WallpaperStore.h"
#include "wallpaper/WallpaperWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>

#include "QuitWatch.h"
#include <QThread>
#include <QThreadPool>
#include <QWindow>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

using namespace snihoviia;

namespace {

QWindow* wallpaperView() {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->title() == QStringLiteral("Сніговія")) return w;
    return nullptr;
}

// Runs the event loop until `condition` holds, at most `seconds`.
bool spinUntil(const std::function<bool()>& condition, double seconds) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Every preparation has run and its follow-up has been delivered; a follow-up may start
// the request that waited for it, so until the pool stays empty.
void settle() {
    do {
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    } while (QThreadPool::globalInstance()->activeThreadCount() > 0);
}

QImage grab(QWindow* w) {
    return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

class WallpaperWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(screen);
        px = screen->geometry().size() * screen->devicePixelRatio();
    }
    void TearDown() override { settle(); }

    // A photo of one colour; `side` pixels on its longer edge, slow to decode when large.
    QUrl photo(const QString& name, QRgb colour, int side = 400) {
        QImage img(side, side * 2 / 3, QImage::Format_RGB32);
        img.fill(colour);
        // Noise keeps a large file from decoding quickly.
        for (int y = 0; y < img.height(); y += 3)
            for (int x = (y * 7) % 5; x < img.width(); x += 5)
                img.setPixel(x, y, colour ^ 0x000101);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path, "PNG", side > 1000 ? 0 : -1));
        return QUrl::fromLocalFile(path);
    }

    QTemporaryDir dir;
    QScreen* screen = nullptr;
    QSize px;
};

bool isColour(const QImage& img, QRgb c) {
    const QRgb at = img.pixel(img.width() / 2, img.height() / 2);
    return std::abs(qRed(at) - qRed(c)) < 4 && std::abs(qGreen(at) - qGreen(c)) < 4 &&
           std::abs(qBlue(at) - qBlue(c)) < 4;
}

constexpr QRgb red = 0xFFC81E1E, blue = 0xFF1E3CC8;

struct Order {
    const char* name;
    int sideA, sideB; // the larger one takes longer to prepare
};
void PrintTo(const Order& c, std::ostream* os) {
    *os << c.name;
}

class WhicheverFirst : public WallpaperWindowTest, public testing::WithParamInterface<Order> {};

TEST_P(WhicheverFirst, ShowAThenBShowsOnlyB) {
    const Order& o = GetParam();
    const QUrl a = photo("a.png", red, o.sideA), b = photo("b.png", blue, o.sideB);
    WallpaperWindow w(screen);
    QWindow* view = wallpaperView();
    ASSERT_TRUE(view);
    w.show(a);
    w.show(b);
    EXPECT_EQ(w.current(), b);
    bool sawA = false;
    const bool done = spinUntil(
        [&] {
            if (!view->isVisible()) return false;
            const QImage shot = grab(view);
            sawA = sawA || isColour(shot, red);
            return isColour(shot, blue);
        },
        20);
    EXPECT_TRUE(done);
    settle(); // the other preparation has come back too
    EXPECT_FALSE(sawA);
    EXPECT_TRUE(isColour(grab(view), blue));
}

INSTANTIATE_TEST_SUITE_P(WallpaperWindow, WhicheverFirst,
                         testing::Values(Order{"BReadyFirst", 6000, 300},
                                         Order{"AReadyFirst", 300, 6000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WallpaperWindowTest, CloseBeforeReadyShowsNothing) {
    const QUrl a = photo("a.png", red, 3000);
    LastWindowClosed lastClosed;
    WallpaperWindow w(screen);
    QWindow* view = wallpaperView();
    w.show(a);
    w.close();
    settle();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(w.current(), a);
    w.show(a); // closed for good
    settle();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(lastClosed.count, 0);
}

// The window goes while its photo is prepared: the result finds nobody and is dropped.
TEST_F(WallpaperWindowTest, DestroyedWhilePreparing) {
    const QUrl a = photo("a.png", red, 3000);
    auto w = std::make_unique<WallpaperWindow>(screen);
    w->show(a);
    w.reset();
    settle();
    EXPECT_FALSE(wallpaperView());
}

TEST_F(WallpaperWindowTest, UnreadablePhotoLeavesTheWindowAsItWas) {
    const QString broken = dir.filePath("broken.jpg");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    WallpaperWindow w(screen);
    QWindow* view = wallpaperView();
    w.show(QUrl::fromLocalFile(broken));
    settle();
    EXPECT_FALSE(view->isVisible());

    w.show(photo("a.png", red));
    ASSERT_TRUE(spinUntil([&] { return view->isVisible(); }, 10));
    settle();
    w.show(QUrl::fromLocalFile(broken));
    settle();
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(isColour(grab(view), red));
    EXPECT_EQ(w.current(), QUrl::fromLocalFile(broken)); // not asked for again
}

// Qt's default of ending the program with its last window stays on here: hiding and
// closing a shown wallpaper must not count as closing the program's last window.
TEST_F(WallpaperWindowTest, NoneHidesAndTheNextPhotoShows) {
    LastWindowClosed lastClosed;
    WallpaperWindow w(screen);
    QWindow* view = wallpaperView();
    w.show(photo("a.png", red));
    ASSERT_TRUE(spinUntil([&] { return view->isVisible(); }, 10));
    w.show(std::nullopt);
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(w.current());
    w.show(photo("b.png", blue));
    ASSERT_TRUE(spinUntil([&] { return view->isVisible(); }, 10));
    // Shown comes before painted: slow builds grab in between.
    EXPECT_TRUE(spinUntil([&] { return isColour(grab(view), blue); }, 10));
    w.close();
    EXPECT_FALSE(view->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(lastClosed.count, 0);
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
}

// A burst of requests, as screen changes in quick succession make: one preparation runs,
// the newest request waits and replaces the one before it, so two decodes start, not 24,
// and the last one asked for is what shows.
TEST_F(WallpaperWindowTest, QuickRequestsDecodeTheRunningAndTheLatestOnly) {
    const QUrl a = photo("a.png", red), b = photo("b.png", blue);
    WallpaperWindow w(screen);
    std::atomic<int> started{0}, running{0}, most{0};
    std::vector<QUrl> decoded;
    std::mutex m;
    w.setPreparation([&](const QUrl& at, QSizeF size) {
        ++started;
        most = std::max(most.load(), ++running);
        {
            std::lock_guard lock(m);
            decoded.push_back(at);
        }
        // Slow enough that all 24 requests come while the first one runs.
        QThread::msleep(300);
        auto out = WallpaperStore::surface(at, size);
        --running;
        return out;
    });
    QWindow* view = wallpaperView();
    for (int i = 0; i < 24; ++i)
        w.show(i % 2 ? b : a);
    EXPECT_EQ(w.current(), b);
    settle();
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(most.load(), 1) << "preparations for one window ran at the same time";
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded.front(), a);
    EXPECT_EQ(decoded.back(), b);
    ASSERT_TRUE(view->isVisible());
    EXPECT_TRUE(spinUntil([&] { return isColour(grab(view), blue); }, 10));

    // Nothing waits after "none": the waiting request is dropped with the picture.
    started = 0;
    w.show(a);
    w.show(b);
    w.show(std::nullopt);
    settle();
    EXPECT_EQ(started.load(), 1);
    EXPECT_FALSE(view->isVisible());
}

// A screen change rebuilds the wallpaper windows: 24 of them in quick succession on one
// screen, each closed for the next, still decode at most twice, one at a time.
TEST_F(WallpaperWindowTest, RebuiltWindowsOfOneScreenShareOnePreparationAtATime) {
    const QUrl a = photo("a.png", red), b = photo("b.png", blue);
    std::atomic<int> started{0}, running{0}, most{0};
    auto counted = [&](const QUrl& at, QSizeF size) {
        ++started;
        most = std::max(most.load(), ++running);
        QThread::msleep(300);
        auto out = WallpaperStore::surface(at, size);
        --running;
        return out;
    };
    std::unique_ptr<WallpaperWindow> w;
    for (int i = 0; i < 24; ++i) {
        if (w) w->close();
        w = std::make_unique<WallpaperWindow>(screen);
        w->setPreparation(counted);
        w->show(i % 2 ? b : a);
    }
    settle();
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(most.load(), 1);
    QWindow* view = wallpaperView();
    ASSERT_TRUE(view && view->isVisible());
    EXPECT_TRUE(spinUntil([&] { return isColour(grab(view), blue); }, 10));
}

// A photo of exactly the screen's pixel size arrives on screen pixel for pixel.
TEST_F(WallpaperWindowTest, PaintsTheBufferAtDeviceResolution) {
    QImage img(px, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, ((x ^ y) & 1) ? 0xFFFFFFFF : qRgb(x % 256, y % 256, 90));
    const QString path = dir.filePath("checker.png");
    ASSERT_TRUE(img.save(path));
    WallpaperWindow w(screen);
    QWindow* view = wallpaperView();
    w.show(QUrl::fromLocalFile(path));
    ASSERT_TRUE(spinUntil([&] { return view->isVisible(); }, 10));
    settle();
    const QImage shot = grab(view);
    ASSERT_EQ(shot.size(), px);
    EXPECT_EQ(shot, img);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
