#include "SwayTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace snihoviia {

namespace {

// Deeper than any real layout; a bound against a hostile reply.
constexpr int maxDepth = 64;
// Coordinates beyond this are no place on a desktop.
constexpr double maxCoordinate = 1 << 20;

std::optional<QRectF> rectOf(const QJsonObject& node, const char* key) {
    const QJsonValue v = node.value(QLatin1String(key));
    if (!v.isObject()) return std::nullopt;
    const QJsonObject r = v.toObject();
    double x[4];
    const char* names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue c = r.value(QLatin1String(names[i]));
        if (!c.isDouble()) return std::nullopt;
        x[i] = c.toDouble();
        if (!std::isfinite(x[i]) || std::abs(x[i]) > maxCoordinate) return std::nullopt;
    }
    if (x[2] < 0 || x[3] < 0) return std::nullopt;
    return QRectF(x[0], x[1], x[2], x[3]);
}

std::optional<int64_t> integerOf(const QJsonObject& node, const char* key) {
    const QJsonValue v = node.value(QLatin1String(key));
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 9e15) return std::nullopt;
    return static_cast<int64_t>(d);
}

QJsonArray arrayOf(const QJsonObject& node, const char* key) {
    const QJsonValue v = node.value(QLatin1String(key));
    return v.isArray() ? v.toArray() : QJsonArray();
}

// The child a tabbed or stacked container shows: the one focused last there, or, for
// a tree without a focus list, the first.
std::optional<QJsonObject> shownChild(const QJsonObject& parent, const QJsonArray& children) {
    std::optional<QJsonObject> first;
    const QJsonArray focus = arrayOf(parent, "focus");
    const double focused = focus.isEmpty() ? -1 : focus[0].toDouble(-1);
    for (const QJsonValue& c : children) {
        if (!c.isObject()) continue;
        const QJsonObject o = c.toObject();
        if (!first) first = o;
        if (focused >= 0 && o.value(QLatin1String("id")).toDouble(-2) == focused) return o;
    }
    return first;
}

struct OutputMap {
    QRectF logical;
    QRectF x; // where the X server has it
};

class Walker {
public:
    explicit Walker(const std::vector<ScreenMapping>& screens) : screens_(screens) {}

    bool root(const QJsonObject& tree) {
        if (tree.value(QLatin1String("type")).toString() != QLatin1String("root")) return false;
        for (const QJsonValue& o : arrayOf(tree, "nodes")) {
            if (!o.isObject()) return false;
            output(o.toObject());
        }
        for (auto& group : {&fullScreen_, &floating_, &tiled_})
            layout_.windows.insert(layout_.windows.end(), group->begin(), group->end());
        if (layout_.windows.size() > maxSwayWindows) layout_.windows.resize(maxSwayWindows);
        return !failed_;
    }

    SwayLayout take() { return std::move(layout_); }

private:
    // The X rectangle of a logical one, in Qt's units.
    QRectF toQt(const QRectF& r) const {
        QRectF x = r;
        if (map_.logical.width() > 0 && map_.logical.height() > 0) {
            const double kx = map_.x.width() / map_.logical.width();
            const double ky = map_.x.height() / map_.logical.height();
            x = QRectF(map_.x.left() + (r.left() - map_.logical.left()) * kx,
                       map_.x.top() + (r.top() - map_.logical.top()) * ky, r.width() * kx, r.height() * ky);
        }
        return toScreenUnits(x.toAlignedRect(), screens_);
    }

    void output(const QJsonObject& out) {
        const QString name = out.value(QLatin1String("name")).toString();
        if (name == QLatin1String("__i3")) return; // the scratchpad's, never shown
        if (out.value(QLatin1String("active")).isBool() && !out.value(QLatin1String("active")).toBool())
            return;
        const auto rect = rectOf(out, "rect");
        if (!rect) return;
        map_ = {*rect, *rect};
        for (const ScreenMapping& s : screens_)
            if (QPointF(s.native.topLeft()) == rect->topLeft()) {
                map_.x = QRectF(s.native);
                break;
            }
        const QString current = out.value(QLatin1String("current_workspace")).toString();
        for (const QJsonValue& w : arrayOf(out, "nodes")) {
            if (!w.isObject()) continue;
            const QJsonObject ws = w.toObject();
            if (ws.value(QLatin1String("type")).toString() != QLatin1String("workspace")) continue;
            if (!current.isEmpty() && ws.value(QLatin1String("name")).toString() != current) continue;
            workspace(*rect, ws);
        }
    }

    void workspace(const QRectF& out, const QJsonObject& ws) {
        if (const auto usable = rectOf(ws, "rect")) {
            // Bars and docks keep these strips free (layer-shell exclusive zones).
            const QRectF strips[4] = {
                QRectF(out.left(), out.top(), out.width(), usable->top() - out.top()),
                QRectF(out.left(), usable->bottom(), out.width(), out.bottom() - usable->bottom()),
                QRectF(out.left(), out.top(), usable->left() - out.left(), out.height()),
                QRectF(usable->right(), out.top(), out.right() - usable->right(), out.height()),
            };
            for (const QRectF& s : strips)
                if (s.width() >= 1 && s.height() >= 1) {
                    const QRectF q = toQt(s);
                    layout_.desktop.reserved.push_back(q);
                    layout_.desktop.panels.push_back(q);
                }
        }
        // sway draws floating windows in this order, the last on top (the focus order
        // differs after a full screen or a move between outputs).
        const QJsonArray floats = arrayOf(ws, "floating_nodes");
        for (qsizetype i = floats.size(); i-- > 0;)
            if (floats[i].isObject()) container(floats[i].toObject(), floating_, 1, nullptr);
        children(ws, tiled_, 1);
    }

    // A tabbed or stacked container's title bars, which the child it shows carries.
    struct Titled {
        int64_t id;
        QRectF rect; // the container's, its bars included
    };

    // Tiled children do not overlap but in a tabbed or stacked container, which shows
    // one of them.
    void children(const QJsonObject& parent, std::vector<RawWindow>& into, int depth) {
        const QJsonArray kids = arrayOf(parent, "nodes");
        const QString layout = parent.value(QLatin1String("layout")).toString();
        if (layout == QLatin1String("tabbed") || layout == QLatin1String("stacked")) {
            const auto shown = shownChild(parent, kids);
            const auto id = integerOf(parent, "id");
            const auto rect = rectOf(parent, "rect");
            if (!shown) return;
            if (id && *id >= 0 && *id <= std::numeric_limits<uint32_t>::max() && rect) {
                const Titled titled{*id, *rect};
                container(*shown, into, depth + 1, &titled);
            } else {
                container(*shown, into, depth + 1, nullptr);
            }
            return;
        }
        for (const QJsonValue& k : kids)
            if (k.isObject()) container(k.toObject(), into, depth + 1, nullptr);
    }

    void container(const QJsonObject& con, std::vector<RawWindow>& into, int depth, const Titled* titled) {
        if (depth > maxDepth) {
            failed_ = true;
            return;
        }
        if (!arrayOf(con, "nodes").isEmpty()) {
            children(con, into, depth);
            // The bars of a tabbed or stacked container stay where they are whichever
            // tab shows: they are a window of their own, behind the shown child's.
            if (titled) {
                RawWindow bars;
                bars.number = static_cast<uint32_t>(titled->id);
                bars.ownerPid = 0;
                bars.layer = layer::normal;
                bars.bounds = toQt(titled->rect);
                into.push_back(bars);
            }
            return;
        }
        // A leaf with neither a Wayland app id nor an X window is an empty split.
        if (!con.contains(QLatin1String("app_id")) && !con.contains(QLatin1String("window")) &&
            !con.contains(QLatin1String("pid")))
            return;
        // Windows behind a full-screen one are not "visible" but are still there: they
        // keep their places (and their snow) behind it. Hidden tabs are never walked.
        const auto rect = rectOf(con, "rect");
        const auto id = integerOf(con, "id");
        if (!rect || !id || *id < 0 || *id > std::numeric_limits<uint32_t>::max()) return;
        const bool fullScreen = integerOf(con, "fullscreen_mode").value_or(0) != 0;
        QRectF frame = *rect;
        // "rect" leaves out the title bar; the window's visible top is the bar's.
        if (const auto deco = rectOf(con, "deco_rect"); deco && !fullScreen && deco->height() > 0)
            frame.setTop(frame.top() - deco->height());

        RawWindow w;
        w.number = static_cast<uint32_t>(*id);
        if (const auto pid = integerOf(con, "pid"); pid && *pid > 0 && *pid <= std::numeric_limits<int32_t>::max())
            w.ownerPid = static_cast<int32_t>(*pid);
        w.layer = layer::normal;
        // The shown tab stands for the container, with all its title bars: switching
        // tabs changes nothing on screen there.
        if (titled && !fullScreen) {
            w.number = static_cast<uint32_t>(titled->id);
            frame = titled->rect;
        }
        w.bounds = toQt(frame);
        if (fullScreen) {
            layout_.desktop.fullScreen.push_back(*w.bounds);
            fullScreen_.push_back(w);
        } else {
            into.push_back(w);
        }
    }

    const std::vector<ScreenMapping>& screens_;
    OutputMap map_;
    std::vector<RawWindow> fullScreen_, floating_, tiled_;
    SwayLayout layout_;
    bool failed_ = false;
};

} // namespace

std::optional<SwayLayout> parseSwayTree(const QByteArray& json, const std::vector<ScreenMapping>& screens) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    Walker walker(screens);
    if (!walker.root(doc.object())) return std::nullopt;
    return walker.take();
}

} // namespace snihoviia
