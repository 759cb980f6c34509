/*
 * Feeds KWin's window list into the program as a WindowSource. start() claims a D-Bus name,
 * exports this object there and has KWin load a script that reports to update(). update() only
 * stores the JSON text and signals the change; readWindows() parses it at each read, against the
 * screens set by then, and keeps the desktop part. So desktop() is as fresh as the last successful
 * read, not the last report.
 */
#include "KWinWindowSource.h"

#include "KWinScript.h"
#include "windows/DesktopLayout.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <cmath>

namespace snihoviia {

namespace {

const char* const kwin = "org.kde.KWin";

// A missing, non-numeric, infinite or huge value counts as absent. The limit of 1048576 either way
// keeps the later conversions to int in range.
std::optional<double> number(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::abs(v.toDouble()) > (1 << 20)) return std::nullopt;
    return v.toDouble();
}

// Blocks the caller for up to three seconds; a failure comes back as a message whose type() is not
// ReplyMessage.
QDBusMessage scripting(const char* method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(kwin, "/Scripting", "org.kde.kwin.Scripting", method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
}

} // namespace

namespace {

std::optional<QRect> rectOf(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    const auto x = number(o, "x"), y = number(o, "y"), width = number(o, "width"), height = number(o, "height");
    if (!x || !y || !width || !height || *width < 0 || *height < 0) return std::nullopt;
    return QRectF(*x, *y, *width, *height).toAlignedRect();
}

// What panels keep free along a screen's edges: the strips between the screen and its
// work area.
std::vector<QRect> reservedStrips(const QRect& screen, const QRect& work) {
    if (work.isEmpty() || !screen.contains(work)) return {};
    std::vector<QRect> out;
    if (work.top() > screen.top()) out.emplace_back(screen.left(), screen.top(), screen.width(), work.top() - screen.top());
    // QRect's bottom() and right() are the last pixel inside, hence the + 1. On a 1920x1080 screen
    // whose work area is the top 1920x1040, 1039 < 1079 gives a strip at y 1040, 40 high.
    if (work.bottom() < screen.bottom())
        out.emplace_back(screen.left(), work.bottom() + 1, screen.width(), screen.bottom() - work.bottom());
    if (work.left() > screen.left())
        out.emplace_back(screen.left(), screen.top(), work.left() - screen.left(), screen.height());
    if (work.right() < screen.right())
        out.emplace_back(work.right() + 1, screen.top(), screen.right() - work.right(), screen.height());
    return out;
}

} // namespace

// A malformed entry costs only itself; the whole report is refused when the text is not a JSON
// object or has no windows array.
std::optional<KWinLayout> parseKWinReport(const QByteArray& json, const std::vector<ScreenMapping>& screens) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue list = root.value(QLatin1String("windows"));
    if (!list.isArray()) return std::nullopt;
    const auto current = number(root, "currentDesktop");
    KWinLayout out;
    std::vector<StackedWindow> stack;
    for (const QJsonValue& v : list.toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject w = v.toObject();
        const auto rect = rectOf(w);
        if (!rect) continue;
        if (w.value(QLatin1String("minimized")).toBool()) continue;
        const auto desk = number(w, "desktop");
        // Windows of other virtual desktops are left out, but only when both numbers are known;
        // with either missing the window stays in.
        if (current && desk && !w.value(QLatin1String("onAll")).toBool() && *desk != *current) continue;
        const QRectF frame = toScreenUnits(*rect, screens);
        const bool dock = w.value(QLatin1String("dock")).toBool();
        if (dock) out.desktop.panels.push_back(frame);
        RawWindow r;
        r.number = qHash(w.value(QLatin1String("id")).toString());
        if (const auto pid = number(w, "pid"); pid && *pid > 0) r.ownerPid = static_cast<int32_t>(*pid);
        const bool normal = w.value(QLatin1String("normal")).toBool();
        // First match wins: a dock that is also kept above stays layer::dock, and a normal window
        // kept below gets layer::below.
        r.layer = dock ? layer::dock
                  : w.value(QLatin1String("above")).toBool() ? layer::above
                  : w.value(QLatin1String("below")).toBool() ? layer::below
                  : normal ? layer::normal
                           : layer::menu;
        r.bounds = frame;
        if (const auto o = number(w, "opacity"); o && *o < 1) r.alpha = *o;
        // As on X11: docks and the desktop hide no full-screen window behind them.
        const bool fronts = !dock && !w.value(QLatin1String("desktopWindow")).toBool() && frame.width() >= 20 &&
                            frame.height() >= 20;
        stack.push_back({frame, w.value(QLatin1String("fullScreen")).toBool(), fronts});
        out.windows.push_back(r);
    }
    out.desktop.fullScreen = frontFullScreen(stack);
    for (const QJsonValue& s : root.value(QLatin1String("screens")).toArray()) {
        const auto whole = rectOf(s.toObject().value(QLatin1String("whole")));
        const auto work = rectOf(s.toObject().value(QLatin1String("work")));
        if (!whole || !work) continue;
        for (const QRect& strip : reservedStrips(*whole, *work)) out.desktop.reserved.push_back(toScreenUnits(strip, screens));
    }
    return out;
}

KWinWindowSource::KWinWindowSource(WindowSource* pointer) : pointer_(pointer) {}

// The script goes first, while the object and name it reports to still exist. Without loaded_
// there is nothing in KWin to unload.
KWinWindowSource::~KWinWindowSource() {
    if (loaded_) scripting("unloadScript", {plugin_});
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QStringLiteral("/windows"));
    if (!service_.isEmpty()) bus.unregisterService(service_);
}

bool KWinWindowSource::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kwin)) return false;
    const QString pid = QString::number(::getpid());
    // The process id keeps two running copies apart. The p is there because a part of a D-Bus name
    // may not begin with a digit: process 4242 gets org.snihoviia.KWinWindows.p4242.
    service_ = QStringLiteral("org.snihoviia.KWinWindows.p") + pid;
    plugin_ = QStringLiteral("snihoviia-windows-") + pid;
    // Name and object come before the script, so that its first report finds a receiver.
    if (!bus.registerService(service_) ||
        !bus.registerObject(QStringLiteral("/windows"), this, QDBusConnection::ExportScriptableSlots))
        return false;
    QByteArray text(kwinReportScript);
    text.replace("%SERVICE%", service_.toUtf8());
    text.replace("%PID%", pid.toUtf8());
    // KWin reads the script from a file: one of ours, readable by KWin (the same user).
    script_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/snihoviia-kwin-XXXXXX.js"));
    // The flush matters: KWin opens the file by its path, and text still in our buffer would be
    // missing from what it reads.
    if (!script_->open() || script_->write(text) != text.size() || !script_->flush()) return false;
    const QDBusMessage loaded = scripting("loadScript", {script_->fileName(), plugin_});
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0) return false;
    // Set before the start call, so the destructor unloads the script even when starting it fails.
    loaded_ = true;
    return scripting("start", {}).type() == QDBusMessage::ReplyMessage;
}

void KWinWindowSource::update(const QString& json) {
    if (json.size() > maxReport) return;
    report_ = json.toUtf8();
    if (onChange_) onChange_();
}

std::optional<std::vector<RawWindow>> KWinWindowSource::readWindows() {
    if (!report_) return std::nullopt;
    // KWin gone: what it last said no longer holds.
    if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(kwin)) {
        // Dropped rather than kept for later, so a KWin that returns yields no windows until a
        // fresh report arrives.
        report_.reset();
        return std::nullopt;
    }
    auto layout = parseKWinReport(*report_, screens_);
    if (!layout) return std::nullopt;
    desktop_ = std::move(layout->desktop);
    return std::move(layout->windows);
}

} // namespace snihoviia
