// snihoviia-sim: runs one snow scene headless on a virtual clock and pictures it.
#include "Scenario.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

using namespace snihoviia;

namespace {

// X11 screens have 16-bit sizes; the picture is bounded like the program's renderer.
constexpr double maxScreenSide = 32767;
constexpr double maxPictureSide = 32768;

// The starting values are what a run uses when a switch is absent, and the help texts in parse()
// repeat them, so change both together. The two times are optional because 0 is a valid time and
// could not also mean "not asked for". A debugEvery of 0 prints no periodic lines.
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

void printLine(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed line by line so that output sent to a pipe or file appears as the run goes on, not
    // in one block at the end.
    std::fflush(stdout);
}

void complain(const QString& message) {
    std::fprintf(stderr, "snihoviia-sim: %s\n", qPrintable(message));
}

// Reads the switches; on a mistake says what is wrong (and, for the switches
// themselves, how to use them) and gives nothing.
std::optional<Options> parse(QCommandLineParser& p, const QStringList& args) {
    Options o;
    p.setApplicationDescription(QStringLiteral(
        "Runs one snow scene headless on a virtual clock; prints its diagnostic lines and "
        "saves a picture."));
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption width(QStringLiteral("width"), QStringLiteral("Screen width in points (default 1920)."), QStringLiteral("W"));
    const QCommandLineOption height(QStringLiteral("height"), QStringLiteral("Screen height in points (default 1080)."), QStringLiteral("H"));
    const QCommandLineOption scale(QStringLiteral("scale"), QStringLiteral("Device pixels per point, above 0 up to 8 (default 1)."), QStringLiteral("S"));
    const QCommandLineOption topInset(QStringLiteral("top-inset"), QStringLiteral("Strip at the top that windows cannot use, points (default 0)."), QStringLiteral("T"));
    const QCommandLineOption fps(QStringLiteral("fps"), QStringLiteral("Frames per virtual second, 1 to 1000 (default 60)."), QStringLiteral("F"));
    const QCommandLineOption frames(QStringLiteral("frames"), QStringLiteral("Number of frames to run (default 600)."), QStringLiteral("N"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the scene's random numbers (default 1)."), QStringLiteral("N"));
    const QCommandLineOption set(QStringLiteral("set"), QStringLiteral("Sets a setting before the scene fills; may be repeated."), QStringLiteral("key=value"));
    const QCommandLineOption windows(QStringLiteral("windows"), QStringLiteral("Window script to follow."), QStringLiteral("FILE.json"));
    const QCommandLineOption demo(QStringLiteral("demo-windows"), QStringLiteral("Shows three demo windows."));
    const QCommandLineOption debugEvery(QStringLiteral("debug-every"), QStringLiteral("Prints the diagnostic line every N frames."), QStringLiteral("N"));
    const QCommandLineOption fillAt(QStringLiteral("fill-at"), QStringLiteral("Fills every ledge to its capacity at this time."), QStringLiteral("SECONDS"));
    const QCommandLineOption shakeAt(QStringLiteral("shake-at"), QStringLiteral("Shakes all snow off at this time."), QStringLiteral("SECONDS"));
    const QCommandLineOption summary(QStringLiteral("summary"), QStringLiteral("Prints the diagnostic line at the end."));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Saves the picture of the last frame."), QStringLiteral("FILE.png"));
    p.addOptions({width, height, scale, topInset, fps, frames, seed, set, windows, demo,
                  debugEvery, fillAt, shakeAt, summary, out});

    auto usageError = [&p](const QString& message) -> std::optional<Options> {
        complain(message);
        std::fputs(qPrintable(p.helpText()), stderr);
        return std::nullopt;
    };
    // parse() hands mistakes back, where process() would end the program itself. That lets main()
    // choose the exit status, but it also means the help switches have to be handled by hand
    // below.
    if (!p.parse(args)) return usageError(p.errorText());
    if (p.isSet(help)) {
        // Help that was asked for goes to standard output with status 0; the same text after a
        // mistake goes to standard error.
        std::fputs(qPrintable(p.helpText()), stdout);
        std::exit(0);
    }
    if (p.isSet(QStringLiteral("help-all"))) p.showHelp(0); // with Qt's own switches
    if (!p.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument: ") + p.positionalArguments().first());

    // Holds the first mistake only. The checks below do nothing once it is set, so one run reports
    // one problem.
    QString bad;
    // lo itself is allowed only when `fromLo`.
    auto real = [&](const QCommandLineOption& opt, double lo, bool fromLo, double hi, auto store) {
        if (!p.isSet(opt) || !bad.isEmpty()) return;
        bool ok = false;
        const double v = p.value(opt).toDouble(&ok);
        if (ok && (fromLo ? v >= lo : v > lo) && v <= hi) store(v);
        else bad = QStringLiteral("--%1 %2: not a number %3 %4 up to %5")
                       .arg(opt.names().first(), p.value(opt),
                            fromLo ? QStringLiteral("from") : QStringLiteral("above"))
                       .arg(lo).arg(hi);
    };
    // toInt() fails on fractions and on values beyond an int, so "60.0" is refused just like
    // "abc". The target keeps its default unless the value passes.
    auto whole = [&](const QCommandLineOption& opt, int lo, int hi, int& target) {
        if (!p.isSet(opt) || !bad.isEmpty()) return;
        bool ok = false;
        const int v = p.value(opt).toInt(&ok);
        if (ok && v >= lo && v <= hi) target = v;
        else bad = QStringLiteral("--%1 %2: not a whole number from %3 to %4")
                       .arg(opt.names().first(), p.value(opt)).arg(lo).arg(hi);
    };
    // Above 0 and within what an X11 screen can be; below 11 points the scene is inert.
    real(width, 0, false, maxScreenSide, [&](double v) { o.width = v; });
    real(height, 0, false, maxScreenSide, [&](double v) { o.height = v; });
    real(scale, 0, false, 8, [&](double v) { o.scale = v; });
    real(topInset, 0, true, maxScreenSide, [&](double v) { o.topInset = v; });
    // Negative times are accepted and take effect on the first frame, since the elapsed time is
    // already past them.
    real(fillAt, -1e9, true, 1e9, [&](double v) { o.fillAt = v; });
    real(shakeAt, -1e9, true, 1e9, [&](double v) { o.shakeAt = v; });
    whole(fps, 1, 1000, o.fps);
    whole(frames, 0, std::numeric_limits<int>::max(), o.frames);
    whole(debugEvery, 0, std::numeric_limits<int>::max(), o.debugEvery);
    // Read on its own because a seed uses the full unsigned 64-bit range, which whole() cannot
    // hold. A failed conversion stores 0, but the options are then discarded as a whole.
    if (p.isSet(seed) && bad.isEmpty()) {
        bool ok = false;
        o.seed = p.value(seed).toULongLong(&ok);
        if (!ok) bad = QStringLiteral("--seed %1: not a whole number from 0 to 2^64 - 1").arg(p.value(seed));
    }
    // The limit applies to pixels, so each side is checked after scaling: 20000 points at scale 2
    // would be 40000 pixels and is refused, although both switches are within their own ranges.
    if (bad.isEmpty() && !(std::ceil(o.width * o.scale) <= maxPictureSide &&
                           std::ceil(o.height * o.scale) <= maxPictureSide))
        bad = QStringLiteral("the picture would be wider or higher than %1 pixels").arg(maxPictureSide);
    // Only the "=" is checked here. Whether the name exists and the text parses is known only to
    // Settings::assign(), which main() calls later.
    o.sets = p.values(set);
    for (const QString& s : o.sets)
        if (bad.isEmpty() && !s.contains(u'=')) bad = QStringLiteral("--set %1: not key=value").arg(s);
    if (!bad.isEmpty()) return usageError(bad);
    o.summary = p.isSet(summary);
    o.demoWindows = p.isSet(demo);
    o.out = p.value(out);
    o.windows = p.value(windows);
    return o;
}

} // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QGuiApplication is constructed, so this has to come
    // first. Offscreen needs no display, and a platform already set in the environment is
    // respected.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const auto opts = parse(parser, app.arguments());
    // Status 2 stands for unusable switches, settings or scripts, and 1 for a picture that could
    // not be written.
    if (!opts) return 2;
    // Settings apply before the scene first fills the screen.
    QString refused;
    auto applySets = [&](Settings& settings) {
        for (const QString& s : opts->sets) {
            // Splits at the first "=", so a value may contain more of them: "wallpaper=/a=b.png"
            // gives the path "/a=b.png". parse() has made sure that there is one.
            const auto eq = s.indexOf(u'=');
            // assign() stands first in the condition so that it runs for each switch even after a
            // refusal. When a key is repeated, the last accepted value stands.
            if (!settings.assign(s.left(eq).toStdString(), s.mid(eq + 1)) && refused.isEmpty())
                refused = s;
        }
    };
    Scenario sim(QSizeF(opts->width, opts->height), opts->scale, opts->seed, opts->topInset,
                 applySets);
    // The constructor has already run applySets by now, so `refused` is final here.
    if (!refused.isEmpty()) {
        complain(QStringLiteral("cannot set ") + refused);
        return 2;
    }
    sim.fps = opts->fps;
    // A script takes precedence: with both switches given, the demo windows are not used.
    if (!opts->windows.isEmpty()) {
        QString why;
        auto script = loadWindowScript(opts->windows, &why);
        if (!script) {
            complain(opts->windows + QStringLiteral(": ") + why);
            return 2;
        }
        sim.setScript(std::move(*script));
    } else if (opts->demoWindows) {
        sim.setWindows(demoWindows(QSizeF(opts->width, opts->height)));
    }

    bool filled = false;
    bool shaken = false;
    // Counts from 1 so that `i` is the number of frames done: 600 frames with --debug-every 100
    // print 6 lines, the last one after the final frame.
    for (int i = 1; i <= opts->frames; ++i) {
        sim.step();
        const double elapsed = sim.t - sim.start;
        // The flag makes this happen once, on the first frame at or past the time; a time beyond
        // the end of the run has no effect. Filling stands before shaking, so when both fall due
        // in one frame the filled snow is shaken off.
        if (opts->fillAt && !filled && elapsed >= *opts->fillAt) {
            filled = true;
            sim.scene->debugFill();
        }
        if (opts->shakeAt && !shaken && elapsed >= *opts->shakeAt) {
            shaken = true;
            sim.scene->shakeAll();
        }
        // Comes after the fill and the shake, so that a view which had paused can resume if they
        // gave the scene something to animate.
        sim.wakeIfNeeded();
        if (opts->debugEvery > 0 && i % opts->debugEvery == 0) printLine(sim.scene->debugSummary());
    }
    // Garlands are drawn in the background in real time: wait for those in flight to
    // land, without stepping, so that the frame count stays the one asked for.
    sim.settle();
    // Printed after the wait, so the line describes the same state of the scene that the picture
    // is made from.
    if (opts->summary) printLine(sim.scene->debugSummary());
    if (!opts->out.isEmpty()) {
        // The picture shows landed garlands at full strength rather than at the start
        // of their fade-in.
        sim.scene->garlandLayer.advanceActions(1);
        // The format is fixed to PNG and does not follow the file's extension. The path is printed
        // only after a successful save, so a calling script can take that line as confirmation.
        if (!sim.picture().save(opts->out, "PNG")) {
            complain(QStringLiteral("cannot write ") + opts->out);
            return 1;
        }
        printLine(opts->out);
    }
    return 0;
}
