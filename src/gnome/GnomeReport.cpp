/*
 * Turns the extension's JSON into window records, reserved screen strips and panels. The walk over
 * the windows fills two lists in step: the records handed back and a stack that serves only to
 * find full-screen windows. Rectangles are read and cut into strips as whole numbers in the
 * report's own coordinates, and toScreenUnits converts them last. A malformed root rejects the
 * report, while a malformed window, monitor or bar is merely skipped.
 */
#include "GnomeReport.h"

#include "windows/DesktopLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <cmath>

namespace snihoviia {

namespace {

std::optional<double> number(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // The limit of 1048576 either way keeps rectangle edges well inside the range of int; text, a
    // missing key and numbers beyond the limit count as absent.
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::abs(v.toDouble()) > (1 << 20)) return std::nullopt;
    return v.toDouble();
}

std::optional<QRect> rectOf(const QJsonObject& o) {
    const auto x = number(o, "x"), y = number(o, "y"), width = number(o, "width"), height = number(o, "height");
    if (!x || !y || !width || !height || *width < 0 || *height < 0) return std::nullopt;
    // Rounds outwards, so a fractional frame is covered whole: x 10.5 with width 20 becomes left
    // 10, width 21.
    return QRectF(*x, *y, *width, *height).toAlignedRect();
}

// The strips between a monitor and its work area: what the top bar and docks keep free.
std::vector<QRect> reservedStrips(const QRect& screen, const QRect& work) {
    // A work area that is empty or sticks out of its monitor yields no strips, which keeps the
    // widths and heights computed below positive.
    if (work.isEmpty() || !screen.contains(work)) return {};
    std::vector<QRect> out;
    if (work.top() > screen.top()) out.emplace_back(screen.left(), screen.top(), screen.width(), work.top() - screen.top());
    // QRect::bottom() is the last row inside, top + height - 1: a screen 1080 high and a work area
    // 1040 high, both starting at 0, have bottoms 1079 and 1039, giving a strip from 1040, 40
    // high.
    if (work.bottom() < screen.bottom())
        out.emplace_back(screen.left(), work.bottom() + 1, screen.width(), screen.bottom() - work.bottom());
    if (work.left() > screen.left())
        out.emplace_back(screen.left(), screen.top(), work.left() - screen.left(), screen.height());
    if (work.right() < screen.right())
        out.emplace_back(work.right() + 1, screen.top(), screen.right() - work.right(), screen.height());
    return out;
}

// The tracker's layers: the normal one carries snow; docks, menus and the like do not.
int layerOf(const QString& type, bool above) {
    if (type == QLatin1String("normal") || type == QLatin1String("dialog") || type == QLatin1String("utility") ||
        type == QLatin1String("toolbar"))
        return above ? 3 : 0;
    if (type == QLatin1String("desktop")) return -1;
    if (type == QLatin1String("dock")) return 20;
    return 24;
}

} // namespace

std::optional<GnomeLayout> parseGnomeReport(const QByteArray& json, const std::vector<ScreenMapping>& screens) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue list = root.value(QLatin1String("windows"));
    if (!list.isArray()) return std::nullopt;
    GnomeLayout out;
    std::vector<StackedWindow> stack;
    const QJsonArray windows = list.toArray();
    for (auto it = windows.end(); it != windows.begin();) { // front-most first
        const QJsonObject w = (--it)->toObject();
        const auto rect = rectOf(w);
        const auto id = number(w, "id");
        if (!rect || !id) continue;
        if (w.value(QLatin1String("minimized")).toBool()) continue;
        // A missing key counts as true here, whereas a missing `minimized` counts as false, so a
        // report without these keys still lists its windows.
        if (!w.value(QLatin1String("onActiveWorkspace")).toBool(true)) continue;
        if (!w.value(QLatin1String("shown")).toBool(true)) continue;
        const QString type = w.value(QLatin1String("type")).toString();
        const bool overrideRedirect = w.value(QLatin1String("overrideRedirect")).toBool();
        const QRectF frame = toScreenUnits(*rect, screens);
        // Override-redirect wins over the type, so such a window gets 24 even when it calls itself
        // a dock, and is then not added to the panels.
        const int layer = overrideRedirect ? 24 : layerOf(type, w.value(QLatin1String("above")).toBool());
        if (layer == 20) out.desktop.panels.push_back(frame);
        RawWindow r;
        r.number = static_cast<uint32_t>(*id);
        if (const auto pid = number(w, "pid"); pid && *pid > 0) r.ownerPid = static_cast<int32_t>(*pid);
        r.layer = layer;
        r.bounds = frame;
        // Menus, tooltips and docks hide no full-screen window behind them.
        const bool fronts = (layer == 0 || layer == 3) && frame.width() >= 20 && frame.height() >= 20;
        stack.push_back({frame, w.value(QLatin1String("fullScreen")).toBool(), fronts});
        out.windows.push_back(r);
    }
    out.desktop.fullScreen = frontFullScreen(stack);
    for (const QJsonValue& m : root.value(QLatin1String("monitors")).toArray()) {
        const auto whole = rectOf(m.toObject());
        const auto work = rectOf(m.toObject().value(QLatin1String("work")).toObject());
        if (!whole || !work) continue;
        for (const QRect& strip : reservedStrips(*whole, *work)) out.desktop.reserved.push_back(toScreenUnits(strip, screens));
    }
    const QJsonObject bar = root.value(QLatin1String("topBar")).toObject();
    if (const auto r = rectOf(bar); r && !r->isEmpty() && bar.value(QLatin1String("shown")).toBool(true)) {
        out.topBar = toScreenUnits(*r, screens);
        out.desktop.panels.push_back(*out.topBar);
    }
    return out;
}

} // namespace snihoviia
