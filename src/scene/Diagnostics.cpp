#include "SnowScene.h"

#include "windows/WindowTracker.h"
#include "settings/Settings.h"

#include <algorithm>
#include <charconv>

namespace snihoviia {

namespace {

const char* busyReason(const SnowScene& s) {
    if (s.settings().enabled()) return "snow on";
    if (!s.flakes.empty()) return "flakes left";
    if (s.pendingDraws >= 1) return "drawing garland";
    if (s.trackerGen != s.tracker().generation()) return "windows changed";
    auto any = [&s](auto pred) { return std::any_of(s.surfaces.begin(), s.surfaces.end(), pred); };
    if (any([](const Surface* l) { return l->garlandDue > 0; })) return "garland due";
    if (any([](const Surface* l) { return l->dirty; })) return "drift dirty";
    if (any([](const Surface* l) { return l->lights.hasActions(); })) return "garland fading";
    if (any([](const Surface* l) { return l->hasSnow(); })) return "drift melting";
    return "idle";
}

// "%.Nf" as the C library formats it: from the exact binary value, so that a tie such
// as 0.25 rounds to even (0.2), and with a full stop whatever locale the user has.
// QString::asprintf rounds such ties away from zero.
QString fixed(double v, int decimals) {
    char buf[400]; // room for any finite double at up to 1 decimal
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf, r.ec == std::errc() ? r.ptr - buf : 0);
}

} // namespace

QString SnowScene::debugSummary() const {
    long long garlands = 0;
    double onWindows = 0;
    double atBottom = 0;
    for (const Surface* s : surfaces) {
        if (s->walled) {
            atBottom = std::max(atBottom, s->peak());
        } else {
            onWindows = std::max(onWindows, s->peak());
            if (!s->lights.hidden && s->lights.texture) ++garlands;
        }
    }
    QString line;
    auto add = [&line](const char* key, const QString& value) {
        line += QLatin1String(key);
        line += value;
    };
    auto count = [](auto n) { return QString::number(static_cast<long long>(n)); };
    add("frames=", count(frames));
    add(" pileDraws=", count(pileDraws));
    add(" windowReads=", count(tracker_.reads()));
    add(" idlePauses=", count(idlePauses));
    add(" busyBecause=", QString::fromLatin1(busyReason(*this)));
    add(" size=", fixed(W, 0) + u'x' + fixed(H, 0));
    add(" flakes=", count(flakes.size()));
    add(" ledges=", count(surfaces.size()));
    add(" windows=", count(tracker_.windows().size()));
    add(" garlands=", count(garlands));
    add(" driftOnWindows=", fixed(onWindows, 1));
    add(" driftAtBottom=", fixed(atBottom, 1));
    return line;
}

void SnowScene::debugFill() {
    for (Surface* s : surfaces) {
        s->h = s->cap;
        s->dirty = true;
    }
    redrawPiles();
}

} // namespace snihoviia
