// snihoviia-sim: runs one snow scene headless on a virtual clock and pictures it.
#include "Scenario.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

using namespace snihoviia;

namespace {

struct Options {
    double width = 1920;
    double height = 1080;
    double scale = 1;
    double topInset = 0;
    int fps = 60;
    int frames = 600;
    uint64_t seed = 1;
    bool summary = false;
    bool demoWindows = false;
    int debugEvery = 0;
    QString out;
    QString windows;
    QStringList sets;
    std::optional<double> fillAt;
    std::optional<double> shakeAt;
};

const char* usage =
    "usage: snihoviia-sim [--width W] [--height H] [--scale S] [--top-inset T] [--fps F]\n"
    "                     [--frames N] [--seed N] [--set key=value]... [--windows FILE.json]\n"
    "                     [--demo-windows] [--debug-every N] [--fill-at SECONDS]\n"
    "                     [--shake-at SECONDS] [--summary] [--out FILE.png]\n";

std::optional<Options> parse(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        auto number = [&](double& target) {
            const auto v = value();
            bool ok = false;
            if (v) target = v->toDouble(&ok);
            return ok;
        };
        double d = 0;
        bool ok = true;
        if (a == "--width") ok = number(o.width);
        else if (a == "--height") ok = number(o.height);
        else if (a == "--scale") ok = number(o.scale);
        else if (a == "--top-inset") ok = number(o.topInset);
        else if (a == "--fps") ok = number(d) && (o.fps = static_cast<int>(d)) > 0;
        else if (a == "--frames") ok = number(d) && (o.frames = static_cast<int>(d)) >= 0;
        else if (a == "--seed") ok = number(d) && ((o.seed = static_cast<uint64_t>(d)), true);
        else if (a == "--debug-every") ok = number(d) && (o.debugEvery = static_cast<int>(d)) >= 0;
        else if (a == "--fill-at") ok = number(d) && ((o.fillAt = d), true);
        else if (a == "--shake-at") ok = number(d) && ((o.shakeAt = d), true);
        else if (a == "--summary") o.summary = true;
        else if (a == "--demo-windows") o.demoWindows = true;
        else if (a == "--out") { auto v = value(); ok = v.has_value(); if (ok) o.out = *v; }
        else if (a == "--windows") { auto v = value(); ok = v.has_value(); if (ok) o.windows = *v; }
        else if (a == "--set") { auto v = value(); ok = v && v->contains(u'='); if (ok) o.sets << *v; }
        else ok = false;
        if (!ok) return std::nullopt;
    }
    if (!(o.width > 0 && o.height > 0 && o.scale > 0 && o.scale <= 8)) return std::nullopt;
    return o;
}

void printLine(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const auto opts = parse(app.arguments());
    if (!opts) {
        std::fputs(usage, stderr);
        return 2;
    }
    // Settings apply before the scene first fills the screen.
    QString refused;
    auto applySets = [&](Settings& settings) {
        for (const QString& s : opts->sets) {
            const auto eq = s.indexOf(u'=');
            if (!settings.assign(s.left(eq).toStdString(), s.mid(eq + 1)) && refused.isEmpty())
                refused = s;
        }
    };
    Scenario sim(QSizeF(opts->width, opts->height), opts->scale, opts->seed, opts->topInset,
                 applySets);
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "snihoviia-sim: cannot set %s\n", qPrintable(refused));
        return 2;
    }
    sim.fps = opts->fps;
    if (!opts->windows.isEmpty()) {
        auto script = loadWindowScript(opts->windows);
        if (!script) {
            std::fprintf(stderr, "snihoviia-sim: cannot read %s\n", qPrintable(opts->windows));
            return 2;
        }
        sim.setScript(std::move(*script));
    } else if (opts->demoWindows) {
        sim.setWindows(demoWindows(QSizeF(opts->width, opts->height)));
    }

    bool filled = false;
    bool shaken = false;
    for (int i = 1; i <= opts->frames; ++i) {
        sim.step();
        const double elapsed = sim.t - sim.start;
        if (opts->fillAt && !filled && elapsed >= *opts->fillAt) {
            filled = true;
            sim.scene->debugFill();
        }
        if (opts->shakeAt && !shaken && elapsed >= *opts->shakeAt) {
            shaken = true;
            sim.scene->shakeAll();
        }
        sim.wakeIfNeeded();
        if (opts->debugEvery > 0 && i % opts->debugEvery == 0) printLine(sim.scene->debugSummary());
    }
    // Garlands are drawn in the background in real time; let those in flight land
    // and fade in (the frames advance the fades) before reporting.
    for (int i = 0; i < 30 && sim.settle(); ++i) sim.step();
    if (opts->summary) printLine(sim.scene->debugSummary());
    if (!opts->out.isEmpty()) {
        if (!sim.picture().save(opts->out, "PNG")) {
            std::fprintf(stderr, "snihoviia-sim: cannot write %s\n", qPrintable(opts->out));
            return 1;
        }
        printLine(opts->out);
    }
    return 0;
}
