/*
 * Reads a version reply into numbers, giving up on the whole reply if one part is unusable, and
 * then compares such numbers with a cutoff.
 */
#include "SwayVersion.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace snihoviia {

namespace {

std::optional<int> versionPart(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // These checks come before the cast, which is undefined for a double outside int's range; 9.5
    // and -1 both give nothing.
    if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d > 1e6) return std::nullopt;
    return int(d);
}

} // namespace

std::optional<IpcVersion> parseIpcVersion(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const auto major = versionPart(o, "major"), minor = versionPart(o, "minor"), patch = versionPart(o, "patch");
    if (!major || !minor || !patch) return std::nullopt;
    return IpcVersion{o.value(QLatin1String("variant")).toString() == QLatin1String("sway"), *major, *minor, *patch};
}

bool givesXWindowsEveryClick(const IpcVersion& v) {
    // For sway, 0.15 and 1.8 give true, 1.9 and 2.0 false.
    return v.sway && (v.major < 1 || (v.major == 1 && v.minor < 9));
}

} // namespace snihoviia
