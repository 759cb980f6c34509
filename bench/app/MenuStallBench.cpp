// Does opening the status menu stall the snow? The real controller on a real X display
// (run by menu-stall.sh on a private desktop), heavy snow at 60 frames per second; the
// overlay's frames are timed through its frame counter, and the longest gap between two
// of them is reported while the menu opens and closes, beside the longest gap with no
// menu at all. Also the cost of building the menu alone.
#include "main/AppDelegate.h"

#include "windows/WindowTracker.h"
#include "x11/ScreenSpriteView.h"
#include "x11/X11WindowSource.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace snihoviia {
namespace {

// Milliseconds between the overlay's frames, seen through its frame counter by a
// sampler on the same event loop every millisecond: a stalled loop stalls both, so
// a stall shows as one long gap (to within a sample).
class FrameClock : public QObject {
public:
    explicit FrameClock(const ScreenSpriteView* view) : view_(view) {
        clock_.start();
        sampler_.setTimerType(Qt::PreciseTimer);
        sampler_.setInterval(1);
        connect(&sampler_, &QTimer::timeout, this, &FrameClock::sample);
        sampler_.start();
    }
    void reset() {
        last_ = -1;
        longest_ = 0;
        frames_ = 0;
    }
    double longest() const { return longest_; }
    int64_t frames() const { return frames_; }

private:
    void sample() {
        const int64_t n = view_->framesDrawn();
        if (n == seen_) return;
        const double now = clock_.nsecsElapsed() / 1e6;
        if (last_ >= 0) longest_ = std::max(longest_, now - last_);
        frames_ += n - seen_;
        seen_ = n;
        last_ = now;
    }

    const ScreenSpriteView* view_;
    QTimer sampler_;
    QElapsedTimer clock_;
    int64_t seen_ = 0;
    double last_ = -1;
    double longest_ = 0;
    int64_t frames_ = 0;
};

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Program {
    Program() {
        settings.setEnabled(true);
        settings.setRate(100);
        settings.setEco(false);
        tracker.setSource(&source);
        AppServices s = AppServices::platform(source);
        s.statusItem = false;
        s.observers = false;
        app = std::make_unique<AppDelegate>(settings, tracker, std::move(s));
        app->start({});
        clock = std::make_unique<FrameClock>(dynamic_cast<ScreenSpriteView*>(app->overlays().front()->view()));
        runFor(3000); // the snow is falling at full density
    }
    ~Program() { tracker.setSource(nullptr); }
    Settings settings;
    X11WindowSource source;
    WindowTracker tracker{nullptr, int32_t(QCoreApplication::applicationPid())};
    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<FrameClock> clock;
};

std::unique_ptr<Program> theProgram;

Program& program() {
    if (!theProgram) theProgram = std::make_unique<Program>();
    return *theProgram;
}

void BM_FrameGapWithoutMenu(benchmark::State& state) {
    Program& p = program();
    double longest = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        p.clock->reset();
        runFor(500);
        longest = std::max(longest, p.clock->longest());
        frames += p.clock->frames();
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["fps"] = benchmark::Counter(double(frames) / (state.iterations() * 0.5));
}
BENCHMARK(BM_FrameGapWithoutMenu)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_FrameGapWhileMenuOpensAndCloses(benchmark::State& state) {
    Program& p = program();
    double first = -1, later = 0;
    for (auto _ : state) {
        p.clock->reset();
        p.app->menu().popUp(QPoint(1500, 30));
        runFor(250);
        p.app->menu().popup().close();
        runFor(250);
        // The first opening also creates the menu's window; every later one reuses it.
        if (first < 0) first = p.clock->longest();
        else later = std::max(later, p.clock->longest());
    }
    state.counters["first_gap_ms"] = first;
    state.counters["longest_later_gap_ms"] = later;
}
BENCHMARK(BM_FrameGapWhileMenuOpensAndCloses)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_Populate(benchmark::State& state) {
    Program& p = program();
    QMenu menu;
    for (auto _ : state) p.app->menu().populate(menu);
}
BENCHMARK(BM_Populate)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace snihoviia

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    snihoviia::theProgram.reset(); // before the application object goes
    return 0;
}
