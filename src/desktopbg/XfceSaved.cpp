/*
 * Reduces a map of desktop properties to picture and style pairs, one pair per monitor and
 * workspace, and works out what to remember and what to write back. The picture path drives each
 * pass over the desktop's properties, and the style path is derived from it, so the two settings
 * travel together. What own or keep returns can go through encode to JSON text and back through
 * decode, which checks each entry again. An entry without a value means a reset throughout.
 */
#include "XfceSaved.h"

#include "OurPictures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace snihoviia::xfce {

namespace {

constexpr int maxStyle = 6; // none, centred, tiled, stretched, scaled, zoomed, spanning

// Capture 1 is the part up to the workspace and capture 2 the property name:
// "/backdrop/screen0/monitorHDMI-1/workspace0/last-image" gives
// "/backdrop/screen0/monitorHDMI-1/workspace0" and "last-image".
const QRegularExpression& property() {
    static const QRegularExpression re(
        QStringLiteral("^(/backdrop/screen\\d+/monitor[^/]+/workspace\\d+)/(last-image|image-style)$"));
    return re;
}

bool isImage(const QString& p) {
    const auto m = property().match(p);
    return m.hasMatch() && m.captured(2) == u"last-image";
}

// Call it only with a path that matches: otherwise capture 1 is empty and the result is just
// "/image-style".
QString styleOf(const QString& image) {
    return property().match(image).captured(1) + QStringLiteral("/image-style");
}

std::optional<QVariant> valueOf(const QVariantMap& all, const QString& p) {
    if (!all.contains(p)) return std::nullopt;
    return all.value(p);
}

} // namespace

// A style with no picture beside it is left out, since only picture paths start an entry.
Saved own(const QVariantMap& all) {
    Saved out;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!isImage(it.key())) continue;
        // A picture of ours the user did not have (left by a run that lost its record) is not theirs.
        if (isOurPicture(it.value().toString())) {
            out[it.key()] = std::nullopt;
            out[styleOf(it.key())] = std::nullopt;
            continue;
        }
        out[it.key()] = it.value().toString();
        const QString style = styleOf(it.key());
        out[style] = all.contains(style) ? std::optional<QVariant>(all.value(style).toInt()) : std::nullopt;
    }
    return out;
}

// The keys "s" and "i" record the type, so decode can tell a file name from a style number; a
// missing value becomes JSON null.
QString encode(const Saved& saved) {
    QJsonObject o;
    for (const auto& [p, v] : saved) {
        if (!v) o.insert(p, QJsonValue());
        else if (isImage(p)) o.insert(p, QJsonObject{{QStringLiteral("s"), v->toString()}});
        else o.insert(p, QJsonObject{{QStringLiteral("i"), v->toInt()}});
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A bad entry costs only itself, while text that is not a JSON object gives an empty result and
// one reason. `rejected` may be null.
Saved decode(const QString& text, QStringList* rejected) {
    Saved out;
    const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8());
    if (!d.isObject()) {
        if (rejected) *rejected << QStringLiteral("not a set of properties");
        return out;
    }
    const QJsonObject o = d.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString p = it.key();
        const auto reject = [&](const char* why) {
            if (rejected) *rejected << QStringLiteral("%1 (%2)").arg(p, QLatin1String(why));
        };
        if (!property().match(p).hasMatch()) {
            reject("not a property we write");
            continue;
        }
        // Null has to be tested before toObject, which would turn it into an empty object and get
        // it rejected.
        if (it.value().isNull()) {
            out[p] = std::nullopt;
            continue;
        }
        const QJsonObject v = it.value().toObject();
        if (isImage(p)) {
            if (v.size() != 1 || !v.value(u"s").isString()) {
                reject("not a file name");
                continue;
            }
            const QString file = v.value(u"s").toString();
            // A picture of ours in the record becomes a reset and is not reported as rejected.
            out[p] = isOurPicture(file) ? std::nullopt : std::optional<QVariant>(file);
            continue;
        }
        const QJsonValue style = v.value(u"i");
        // A missing or non-numeric value reads as -1 and fails the range test. 5 passes, 2.5
        // differs from int(2.5) = 2, and 7 is above maxStyle.
        const double n = style.toDouble(-1);
        if (v.size() != 1 || !style.isDouble() || n != int(n) || n < 0 || n > maxStyle) {
            reject("not a style from 0 to 6");
            continue;
        }
        out[p] = int(n);
    }
    return out;
}

// The result follows `now`, so kept entries for a monitor or workspace no longer listed drop out.
// Picture and style come from the same side, never one kept and one current.
Saved keep(const Saved& kept, const QVariantMap& now) {
    Saved out;
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (!isImage(it.key())) continue;
        const QString image = it.key(), style = styleOf(image);
        if (isOurPicture(it.value().toString())) {
            const auto k = kept.find(image);
            out[image] = k != kept.end() ? k->second : std::nullopt;
            const auto s = kept.find(style);
            out[style] = s != kept.end() ? s->second : std::nullopt;
        } else {
            out[image] = it.value().toString();
            out[style] = valueOf(now, style) ? std::optional<QVariant>(now.value(style).toInt()) : std::nullopt;
        }
    }
    return out;
}

// Unlike keep, this skips pictures that are not ours, so the result holds nothing for them and
// their style stays untouched too.
Saved toRestore(const Saved& kept, const QVariantMap& now) {
    Saved out;
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (!isImage(it.key()) || !isOurPicture(it.value().toString())) continue;
        const QString image = it.key(), style = styleOf(image);
        const auto k = kept.find(image);
        out[image] = k != kept.end() ? k->second : std::nullopt;
        const auto s = kept.find(style);
        out[style] = s != kept.end() ? s->second : std::nullopt;
    }
    return out;
}

} // namespace snihoviia::xfce
