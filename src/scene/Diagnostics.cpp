#include "SnowScene.h"

#include "windows/WindowTracker.h"
#include "settings/Settings.h"

#include <algorithm>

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
    // asprintf formats numbers in the C locale, whatever the user's locale says.
    return QString::asprintf("frames=%lld pileDraws=%lld windowReads=%lld idlePauses=%lld "
                             "busyBecause=%s ",
                             static_cast<long long>(frames), static_cast<long long>(pileDraws),
                             static_cast<long long>(tracker_.reads()),
                             static_cast<long long>(idlePauses), busyReason(*this)) +
           QString::asprintf("size=%.0fx%.0f flakes=%lld ledges=%lld windows=%lld garlands=%lld "
                             "driftOnWindows=%.1f driftAtBottom=%.1f",
                             W, H, static_cast<long long>(flakes.size()),
                             static_cast<long long>(surfaces.size()),
                             static_cast<long long>(tracker_.windows().size()), garlands, onWindows,
                             atBottom);
}

void SnowScene::debugFill() {
    for (Surface* s : surfaces) {
        s->h = s->cap;
        s->dirty = true;
    }
    redrawPiles();
}

} // namespace snihoviia
