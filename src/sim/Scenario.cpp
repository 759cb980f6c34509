/*
 * Turns a JSON window script into timed steps and plays them to one snow scene on a virtual clock,
 * then paints the result. Parsing fills a list of steps sorted by time, and loading from a path
 * only adds the file read in front of it. Each step() moves the clock, puts due window lists into
 * the source and then lets the view advance. A view that has paused is resumed only by
 * wakeIfNeeded(), so a caller that steps by hand calls it after each step, as run() does. Garland
 * drawings finish in real time, which is why settle() waits without touching the virtual clock.
 */
#include "Scenario.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace snihoviia {

namespace {

using Windows = std::vector<RawWindow>;

// A whole number within [lo, hi], or a message saying what is wrong with it.
std::optional<QString> checkWhole(const QJsonObject& o, const char* key, double lo, double hi,
                                  double& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return QStringLiteral("\"%1\" is missing").arg(QLatin1String(key));
    if (!v.isDouble())
        return QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key));
    const double d = v.toDouble();
    // Fractions such as 2.5 fail the trunc test, and an id of 4294967296 fails the upper bound.
    // `out` is written only after this test, so a refused entry leaves the caller's default in
    // place.
    if (!(d >= lo && d <= hi && std::trunc(d) == d))
        return QStringLiteral("\"%1\" %2 is not a whole number from %3 to %4")
            .arg(QLatin1String(key), QString::number(d, 'g', 17), QString::number(lo, 'f', 0),
                 QString::number(hi, 'f', 0));
    out = d;
    return std::nullopt;
}

// One window entry; `where` names it in messages ("windows[2]", "changes[0].windows[1]").
std::optional<RawWindow> parseWindow(const QJsonValue& v, const QString& where, QString& error) {
    if (!v.isObject()) {
        error = where + QStringLiteral(": not an object");
        return std::nullopt;
    }
    const QJsonObject o = v.toObject();
    RawWindow r;
    double id = 0;
    double pid = 4242;
    double layer = 0;
    // Window numbers are 32-bit X11 ids, process ids are positive, layers any int.
    std::optional<QString> bad = checkWhole(o, "id", 0, 4294967295.0, id);
    if (!bad && o.contains("pid")) bad = checkWhole(o, "pid", 0, 2147483647.0, pid);
    if (!bad && o.contains("layer")) bad = checkWhole(o, "layer", -2147483648.0, 2147483647.0, layer);
    // These may be left out and may hold fractions, so only their type is checked. The test on
    // `bad` keeps the first mistake found as the one reported.
    for (const char* key : {"x", "y", "width", "height", "alpha"}) {
        if (bad || !o.contains(QLatin1String(key))) continue;
        if (!o.value(QLatin1String(key)).isDouble())
            bad = QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key));
    }
    if (bad) {
        error = where + QStringLiteral(": ") + *bad;
        return std::nullopt;
    }
    // The range checks above must stay ahead of these casts: converting a double that does not fit
    // the integer type is undefined behaviour in C++.
    r.number = static_cast<uint32_t>(id);
    r.ownerPid = static_cast<int32_t>(pid);
    r.layer = static_cast<int>(layer);
    r.bounds = QRectF(o.value("x").toDouble(), o.value("y").toDouble(),
                      o.value("width").toDouble(), o.value("height").toDouble());
    if (o.contains("alpha")) r.alpha = o.value("alpha").toDouble(1);
    return r;
}

std::shared_ptr<const Windows> parseWindows(const QJsonValue& v, const QString& where,
                                            QString& error) {
    // A null pointer means failure with `error` filled in, while an empty list is a valid result.
    // A missing key gives such an empty list, and one bad entry refuses the whole list.
    auto out = std::make_shared<Windows>();
    if (!v.isArray() && !v.isUndefined()) {
        error = where + QStringLiteral(": not a list");
        return nullptr;
    }
    const QJsonArray list = v.toArray();
    out->reserve(static_cast<size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        auto r = parseWindow(list[i], QStringLiteral("%1[%2]").arg(where).arg(i), error);
        if (!r) return nullptr;
        out->push_back(*r);
    }
    return out;
}

// Line and column (from 1) of a byte offset, for parse errors.
QString placeOf(const QByteArray& text, qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    const QByteArray before = text.left(offset);
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = offset - (before.lastIndexOf('\n') + 1) + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

} // namespace

std::optional<std::vector<WindowScriptStep>> parseWindowScript(const QByteArray& json,
                                                                QString* error) {
    QString why;
    auto fail = [&](const QString& message) -> std::optional<std::vector<WindowScriptStep>> {
        if (error) *error = message;
        return std::nullopt;
    };
    QJsonParseError err{};
    const auto doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        return fail(placeOf(json, err.offset) + QStringLiteral(": ") + err.errorString());
    if (!doc.isObject()) return fail(QStringLiteral("not a JSON object"));
    const QJsonObject root = doc.object();
    std::vector<WindowScriptStep> steps;
    auto first = parseWindows(root.value("windows"), QStringLiteral("windows"), why);
    if (!first) return fail(why);
    // The opening step goes in before the changes are read, so steps.back() below has something to
    // refer to even for the first change.
    steps.push_back({0, std::move(first), std::nullopt});
    const QJsonArray changes = root.value("changes").toArray();
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const QString where = QStringLiteral("changes[%1]").arg(i);
        if (!changes[i].isObject()) return fail(where + QStringLiteral(": not an object"));
        const QJsonObject o = changes[i].toObject();
        WindowScriptStep s;
        if (o.contains("at") && !o.value("at").isDouble())
            return fail(where + QStringLiteral(": \"at\" is not a number"));
        s.at = o.value("at").toDouble();
        if (o.contains("windows")) {
            s.windows = parseWindows(o.value("windows"), where + QStringLiteral(".windows"), why);
            if (!s.windows) return fail(why);
        } else {
            // The step before is meant in the order of the file, because sorting by time happens
            // only after the loop.
            s.windows = steps.back().windows; // shared, not copied
        }
        if (o.contains("button")) s.button = o.value("button").toBool();
        steps.push_back(std::move(s));
    }
    // Stable, so steps with equal times keep their file order and the later one wins when both
    // fall due in one frame. A change at 0, or without "at", therefore still comes after the
    // opening step.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
    return steps;
}

std::optional<std::vector<WindowScriptStep>> loadWindowScript(const QString& path,
                                                               QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    return parseWindowScript(f.readAll(), error);
}

// Settings, source and tracker are declared ahead of the scene in the class, so they exist when
// the scene is built from them and are destroyed after it. Reordering those members would break
// this.
Scenario::Scenario(QSizeF screen, double pixelScale, uint64_t seed, double topInset,
                   const std::function<void(Settings&)>& prepare)
    : scene(std::make_unique<SnowScene>(screen, settings, tracker, seed)) {
    // Settings, scale, inset and clock all have to be in place before present(), which shows the
    // scene for the first time.
    if (prepare) prepare(settings);
    scene->pixelScale = pixelScale;
    scene->topInset = topInset;
    source.clock = t;
    view.present(scene.get());
}

// Step times count from `start`, not from this call, so a script set in the middle of a run has
// its overdue steps applied together at the next frame. Each step must carry a window list that is
// not null, since step() dereferences it.
void Scenario::setScript(std::vector<WindowScriptStep> script) {
    script_ = std::move(script);
    nextStep_ = 0;
}

void Scenario::step() {
    t += 1.0 / fps;
    source.clock = t;
    // A loop, because several steps can fall due in one frame; the last list stands, and a step
    // without a button leaves the button as it was. At 60 fps a step at 0.11 s is applied on frame
    // 7, the first with 7/60 = 0.117 s elapsed.
    while (nextStep_ < script_.size() && script_[nextStep_].at <= t - start) {
        const auto& s = script_[nextStep_++];
        source.list = *s.windows;
        if (s.button) source.button = *s.button;
    }
    // Hands finished garland drawings back, as the program's event loop would.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    view.step(t);
}

bool Scenario::settle(double timeout) {
    // Without an application there is no event loop to deliver results, so waiting would gain
    // nothing and the answer is simply whether drawings are outstanding.
    if (!QCoreApplication::instance()) return scene->pendingDraws == 0;
    QElapsedTimer clock;
    clock.start();
    while (scene->pendingDraws > 0) {
        if (clock.elapsed() > timeout * 1000) return false;
        // Waits at most 5 ms for the pool, then lets events through. Both are needed: a drawing
        // that is finished in its thread counts as landed only once its result has been delivered
        // here.
        QThreadPool::globalInstance()->waitForDone(5);
        QCoreApplication::processEvents();
    }
    return true;
}

void Scenario::run(int frames) {
    for (int i = 0; i < frames; ++i) {
        step();
        wakeIfNeeded();
    }
}

void Scenario::wakeIfNeeded() {
    if (!view.isPaused()) return;
    // Polled before needsFrames() is asked, so that the answer can take account of windows that
    // moved while the view was paused.
    if (SnowScene::watchesWindows(settings)) tracker.poll(t);
    if (scene->needsFrames()) view.setPaused(false);
}

QImage Scenario::picture() const {
    const double ps = scene->pixelScale;
    const QSizeF size = scene->size();
    // Partial pixels are cut off: 101 points at scale 1.5 give 151 pixels, not 152.
    QImage img(static_cast<int>(size.width() * ps), static_cast<int>(size.height() * ps),
               QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ps, ps);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(12, 18, 40));
    sky.setColorAt(1, QColor(38, 52, 86));
    p.fillRect(QRectF(QPointF(), size), sky);
    const auto& wins = tracker.windows();
    // Walked in reverse because the list runs front to back, and what is painted last ends up on
    // top.
    for (auto it = wins.rbegin(); it != wins.rend(); ++it) {
        const QRectF r = it->frame.translated(-scene->screenOrigin);
        p.fillRect(r, QColor(58, 64, 78));
        p.fillRect(QRectF(r.left(), r.top(), r.width(), std::min(22.0, r.height())),
                   QColor(86, 94, 112));
        p.setPen(QColor(120, 130, 150));
        p.drawRect(r);
    }
    // A QImage takes one active painter at a time, so this one has to end before the next begins
    // on the same image.
    p.end();
    QImage snow = view.render(ps);
    QPainter q(&img);
    q.drawImage(0, 0, snow);
    return img;
}

// On a 1920 × 1080 screen window 3 spans x from 883 to 1459 and covers part of window 2, which
// ends at 998, and part of window 1, which starts at 1152. Windows 1 and 2 do not touch.
std::vector<RawWindow> demoWindows(QSizeF screen) {
    const double w = screen.width();
    const double h = screen.height();
    return {
        ScriptedWindowSource::window(3, w * 0.46, h * 0.30, w * 0.30, h * 0.40),
        ScriptedWindowSource::window(2, w * 0.10, h * 0.22, w * 0.42, h * 0.50),
        ScriptedWindowSource::window(1, w * 0.60, h * 0.58, w * 0.32, h * 0.30),
    };
}

} // namespace snihoviia
