// Preparing a 6000 × 4000 JPEG for a 2880 × 1800 screen: reduced decoding straight to
// about the screen's size, against decoding at full size and then scaling, in one run.
// Argument 0 is a grainy file, 1 a smooth one.
#include "wallpaper/WallpaperStore.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>

using namespace snihoviia;

namespace {

const QSize target(2880, 1800);

// A photograph's worth of work for the decoder: soft light, shapes at every scale and
// sensor grain of the given deviation (levels).
QImage photoLike(float grainSigma) {
    QImage img(6000, 4000, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 4000);
    sky.setColorAt(0, QColor(20, 40, 90));
    sky.setColorAt(0.6, QColor(200, 150, 170));
    sky.setColorAt(1, QColor(60, 70, 60));
    p.fillRect(img.rect(), sky);
    std::mt19937 rng(7);
    for (int i = 0; i < 2500; ++i) {
        const double x = rng() % 6000, y = rng() % 4000, r = 4 + rng() % 300;
        QRadialGradient g(x, y, r);
        const QColor c(rng() % 256, rng() % 256, rng() % 256, 40 + rng() % 160);
        g.setColorAt(0, c);
        g.setColorAt(0.7, c.darker(140));
        g.setColorAt(1, Qt::transparent);
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(x, y), r, r);
    }
    p.end();
    std::normal_distribution<float> grain(0.f, grainSigma);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(grain(rng));
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                          std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return img;
}

// Two kinds of file: a grainy one such as a camera's fine setting gives (about 2.2 bits a
// pixel) and a smooth one, snow and sky (about 0.45). Entropy decoding costs the same
// whatever the output size, so the denser file gains less from reduced decoding.
struct Photo6000 {
    QTemporaryDir dir;
    QString path;
    Photo6000(const char* name, float grainSigma, int quality) : path(dir.filePath(name)) {
        photoLike(grainSigma).save(path, "JPEG", quality);
        std::printf("%s: 6000 x 4000, %lld bytes\n", name, QFileInfo(path).size());
    }
};

const Photo6000& photo(int kind) {
    static Photo6000 grainy("grainy.jpg", 5.f, 92);
    static Photo6000 smooth("smooth.jpg", 1.5f, 85);
    return kind == 0 ? grainy : smooth;
}

void BM_SurfaceReducedDecode(benchmark::State& state) {
    const QUrl u = QUrl::fromLocalFile(photo(static_cast<int>(state.range(0))).path);
    for (auto _ : state) {
        auto s = WallpaperStore::surface(u, QSizeF(target));
        if (!s) state.SkipWithError("no surface");
        benchmark::DoNotOptimize(s);
    }
}

// The same result the slow way: every stored pixel decoded, then scaled to cover.
void BM_FullDecodeThenScale(benchmark::State& state) {
    for (auto _ : state) {
        QImageReader reader(photo(static_cast<int>(state.range(0))).path);
        reader.setAutoTransform(true);
        const QImage full = reader.read();
        const QImage scaled =
            full.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QImage out(target, QImage::Format_RGB32);
        QPainter p(&out);
        p.drawImage(QPointF((target.width() - scaled.width()) / 2.0,
                            (target.height() - scaled.height()) / 2.0),
                    scaled);
        p.end();
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(BM_SurfaceReducedDecode)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_FullDecodeThenScale)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

// Prints the usual table, then the ratio of the two medians, measured in this same run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, std::vector<double>> ms;
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ms[r.run_name.function_name + '/' + r.run_name.args].push_back(
                    r.GetAdjustedRealTime());
            // With --benchmark_report_aggregates_only only the aggregates arrive.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name + '/' + r.run_name.args] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::optional<double> median(const std::string& name) {
        if (auto m = medians.find(name); m != medians.end()) return m->second;
        auto& v = ms[name];
        if (v.empty()) return std::nullopt;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    photo(0);
    photo(1);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"0", "1"}) {
        const auto fast = reporter.median(std::string("BM_SurfaceReducedDecode/") + kind);
        const auto slow = reporter.median(std::string("BM_FullDecodeThenScale/") + kind);
        if (fast && slow)
            std::printf("%s: reduced decode %.1f ms / full decode then scale %.1f ms = %.2f\n",
                        *kind == '0' ? "grainy.jpg" : "smooth.jpg", *fast, *slow, *fast / *slow);
    }
    benchmark::Shutdown();
    return 0;
}
