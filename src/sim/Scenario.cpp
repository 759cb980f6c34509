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

namespace snihoviia {

namespace {

std::optional<RawWindow> parseWindow(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    RawWindow r;
    r.number = static_cast<uint32_t>(o.value("id").toDouble());
    r.ownerPid = static_cast<int32_t>(o.value("pid").toDouble(4242));
    r.layer = static_cast<int>(o.value("layer").toDouble(0));
    r.bounds = QRectF(o.value("x").toDouble(), o.value("y").toDouble(),
                      o.value("width").toDouble(), o.value("height").toDouble());
    if (o.contains("alpha")) r.alpha = o.value("alpha").toDouble(1);
    return r;
}

std::vector<RawWindow> parseWindows(const QJsonValue& v) {
    std::vector<RawWindow> out;
    for (const auto& w : v.toArray())
        if (auto r = parseWindow(w)) out.push_back(*r);
    return out;
}

} // namespace

std::optional<std::vector<WindowScriptStep>> parseWindowScript(const QByteArray& json) {
    QJsonParseError err{};
    const auto doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    std::vector<WindowScriptStep> steps;
    steps.push_back({0, parseWindows(root.value("windows")), std::nullopt});
    for (const auto& c : root.value("changes").toArray()) {
        const QJsonObject o = c.toObject();
        WindowScriptStep s;
        s.at = o.value("at").toDouble();
        s.windows = o.contains("windows") ? parseWindows(o.value("windows")) : steps.back().windows;
        if (o.contains("button")) s.button = o.value("button").toBool();
        steps.push_back(std::move(s));
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
    return steps;
}

std::optional<std::vector<WindowScriptStep>> loadWindowScript(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return parseWindowScript(f.readAll());
}

Scenario::Scenario(QSizeF screen, double pixelScale, uint64_t seed, double topInset,
                   const std::function<void(Settings&)>& prepare)
    : scene(std::make_unique<SnowScene>(screen, settings, tracker, seed)) {
    if (prepare) prepare(settings);
    scene->pixelScale = pixelScale;
    scene->topInset = topInset;
    source.clock = t;
    view.present(scene.get());
}

void Scenario::setScript(std::vector<WindowScriptStep> script) {
    script_ = std::move(script);
    nextStep_ = 0;
}

void Scenario::step() {
    t += 1.0 / fps;
    source.clock = t;
    while (nextStep_ < script_.size() && script_[nextStep_].at <= t - start) {
        const auto& s = script_[nextStep_++];
        source.list = s.windows;
        if (s.button) source.button = *s.button;
    }
    // Hands finished garland drawings back, as the program's event loop would.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    view.step(t);
}

bool Scenario::settle(double timeout) {
    if (!QCoreApplication::instance()) return scene->pendingDraws == 0;
    QElapsedTimer clock;
    clock.start();
    while (scene->pendingDraws > 0) {
        if (clock.elapsed() > timeout * 1000) return false;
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
    if (SnowScene::watchesWindows(settings)) tracker.poll(t);
    if (scene->needsFrames()) view.setPaused(false);
}

QImage Scenario::picture() const {
    const double ps = scene->pixelScale;
    const QSizeF size = scene->size();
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
    for (auto it = wins.rbegin(); it != wins.rend(); ++it) {
        const QRectF r = it->frame.translated(-scene->screenOrigin);
        p.fillRect(r, QColor(58, 64, 78));
        p.fillRect(QRectF(r.left(), r.top(), r.width(), std::min(22.0, r.height())),
                   QColor(86, 94, 112));
        p.setPen(QColor(120, 130, 150));
        p.drawRect(r);
    }
    p.end();
    QImage snow = view.render(ps);
    QPainter q(&img);
    q.drawImage(0, 0, snow);
    return img;
}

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
