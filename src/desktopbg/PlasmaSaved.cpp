/*
 * Converts the desktops' JSON to a map keyed by desktop id and back, and decides for each desktop
 * whether the kept or the present background counts. When saving, the shell's report goes through
 * parse(), then own() if nothing was kept before, or else keep() with the decoded kept text, and
 * last encode(). When restoring, toRestore() picks the desktops to write back. The functions share
 * no state and do not touch the desktop themselves.
 */
#include "PlasmaSaved.h"

#include "OurPictures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace snihoviia::plasma {

namespace {

// The plugin is checked too: under another plugin the picture setting may still name ours although
// it is not what the desktop draws.
bool showsOurs(const Desk& d) {
    return d.plugin == QLatin1String(imagePlugin) && d.image && isOurPicture(*d.image);
}

} // namespace

Saved decode(const QString& text, QStringList* rejected) {
    Saved out = parse(text, rejected);
    // Only the picture is cleared; the desktop keeps its entry and plugin, so restoring it writes
    // an empty Image.
    for (auto& [id, d] : out)
        if (d.image && isOurPicture(*d.image)) d.image.reset();
    return out;
}

Saved parse(const QString& text, QStringList* rejected) {
    static const QRegularExpression pluginName(QStringLiteral("^[A-Za-z0-9_.-]{1,200}$"));
    Saved out;
    const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8());
    // Empty text and broken JSON end here as well, with an empty map.
    if (!d.isArray()) {
        if (rejected) *rejected << QStringLiteral("not a list of desktops");
        return out;
    }
    for (const QJsonValue& v : d.array()) {
        const QJsonObject o = v.toObject();
        const QJsonValue id = o.value(u"id"), plugin = o.value(u"plugin"), image = o.value(u"image");
        // Ids must be whole and not negative: 3 passes, 2.5 does not, since int(2.5) is 2.
        const double n = id.toDouble(-1);
        const bool ok = v.isObject() && id.isDouble() && n == int(n) && n >= 0 && plugin.isString() &&
                        pluginName.match(plugin.toString()).hasMatch() &&
                        (image.isString() || image.isNull() || image.isUndefined());
        if (!ok) {
            if (rejected)
                *rejected << QStringLiteral("%1 (not a desktop with a plugin)")
                                 .arg(QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)));
            continue;
        }
        Desk desk{plugin.toString(), std::nullopt};
        if (image.isString()) desk.image = image.toString();
        // With a repeated id the last entry wins.
        out[int(n)] = desk;
    }
    return out;
}

// A picture that is not there is written as null, which parse() reads back as none.
QString encode(const Saved& saved) {
    QJsonArray a;
    for (const auto& [id, d] : saved)
        a.append(QJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("plugin"), d.plugin},
                             {QStringLiteral("image"), d.image ? QJsonValue(*d.image) : QJsonValue()}});
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

Saved own(const Saved& now) {
    Saved out = now;
    for (auto& [id, d] : out)
        if (d.image && isOurPicture(*d.image)) d.image.reset();
    return out;
}

// The present desktops decide which ids come out. With ours on 1, the user's on 2, and 1 and 3
// kept, the result is 1 as kept and 2 as it is now; 3 is dropped.
Saved keep(const Saved& kept, const Saved& now) {
    Saved out;
    for (const auto& [id, d] : now) {
        if (!showsOurs(d)) {
            out[id] = d;
            continue;
        }
        const auto k = kept.find(id);
        out[id] = k != kept.end() ? k->second : Desk{QString::fromLatin1(imagePlugin), std::nullopt};
    }
    return out;
}

// Desktops that no longer show ours are left out, so a later choice of the user stands.
Saved toRestore(const Saved& kept, const Saved& now) {
    Saved out;
    for (const auto& [id, d] : now) {
        if (!showsOurs(d)) continue;
        const auto k = kept.find(id);
        out[id] = k != kept.end() ? k->second : Desk{QString::fromLatin1(imagePlugin), std::nullopt};
    }
    return out;
}

} // namespace snihoviia::plasma
