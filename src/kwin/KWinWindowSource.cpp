#include "KWinWindowSource.h"

#include "KWinScript.h"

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

std::optional<double> number(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::abs(v.toDouble()) > (1 << 20)) return std::nullopt;
    return v.toDouble();
}

QDBusMessage scripting(const char* method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(kwin, "/Scripting", "org.kde.kwin.Scripting", method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
}

} // namespace

std::optional<KWinLayout> parseKWinReport(const QByteArray& json, const std::vector<ScreenMapping>& screens) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue list = root.value(QLatin1String("windows"));
    if (!list.isArray()) return std::nullopt;
    const auto current = number(root, "currentDesktop");
    KWinLayout out;
    std::vector<QRectF> inFront; // frames of normal windows already listed
    for (const QJsonValue& v : list.toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject w = v.toObject();
        const auto x = number(w, "x"), y = number(w, "y"), width = number(w, "width"), height = number(w, "height");
        if (!x || !y || !width || !height || *width < 0 || *height < 0) continue;
        if (w.value(QLatin1String("minimized")).toBool()) continue;
        const auto desk = number(w, "desktop");
        if (current && desk && !w.value(QLatin1String("onAll")).toBool() && *desk != *current) continue;
        const QRectF frame = toScreenUnits(QRectF(*x, *y, *width, *height).toAlignedRect(), screens);
        const bool dock = w.value(QLatin1String("dock")).toBool();
        if (dock) out.desktop.panels.push_back(frame);
        RawWindow r;
        r.number = qHash(w.value(QLatin1String("id")).toString());
        if (const auto pid = number(w, "pid"); pid && *pid > 0) r.ownerPid = static_cast<int32_t>(*pid);
        const bool normal = w.value(QLatin1String("normal")).toBool();
        r.layer = dock ? 20
                  : w.value(QLatin1String("above")).toBool() ? 3
                  : w.value(QLatin1String("below")).toBool() ? -1
                  : normal ? 0
                           : 24;
        r.bounds = frame;
        if (const auto o = number(w, "opacity"); o && *o < 1) r.alpha = *o;
        if (r.layer == 0) {
            if (w.value(QLatin1String("fullScreen")).toBool()) {
                bool covered = false;
                for (const QRectF& f : inFront) covered = covered || f.intersects(frame);
                if (!covered) out.desktop.fullScreen.push_back(frame);
            }
            inFront.push_back(frame);
        }
        out.windows.push_back(r);
    }
    return out;
}

KWinWindowSource::KWinWindowSource(WindowSource* pointer) : pointer_(pointer) {}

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
    service_ = QStringLiteral("org.snihoviia.KWinWindows.p") + pid;
    plugin_ = QStringLiteral("snihoviia-windows-") + pid;
    if (!bus.registerService(service_) ||
        !bus.registerObject(QStringLiteral("/windows"), this, QDBusConnection::ExportScriptableSlots))
        return false;
    QByteArray text(kwinReportScript);
    text.replace("%SERVICE%", service_.toUtf8());
    // KWin reads the script from a file: one of ours, readable by KWin (the same user).
    script_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/snihoviia-kwin-XXXXXX.js"));
    if (!script_->open() || script_->write(text) != text.size() || !script_->flush()) return false;
    const QDBusMessage loaded = scripting("loadScript", {script_->fileName(), plugin_});
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0) return false;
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
        report_.reset();
        return std::nullopt;
    }
    auto layout = parseKWinReport(*report_, screens_);
    if (!layout) return std::nullopt;
    desktop_ = std::move(layout->desktop);
    return std::move(layout->windows);
}

} // namespace snihoviia
