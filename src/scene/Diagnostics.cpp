/*
 * Describes the running scene in one line of key=value text and can fill its drifts at once.
 * debugSummary walks the surfaces for the highest drift of each kind, then appends the counters
 * and the reason busyReason finds. debugFill writes to the surfaces and redraws them.
 */
#include "SnowScene.h"

#include "windows/WindowTracker.h"
#include "settings/FixedText.h"
#include "settings/Settings.h"

#include <algorithm>

namespace snihoviia {

namespace {

// Tests run in order and the first that holds is the answer, so the later reasons appear only with
// snow switched off and no flakes left.
const char* busyReason(const SnowScene& s) {
    if (s.settings().enabled()) return "snow on";
    if (!s.flakes.empty()) return "flakes left";
    if (s.pendingDraws >= 1) return "drawing garland";
    // The overlay sets trackerGen to -1 after new insets or docks, so this can show although no
    // window changed.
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
    double onDocks = 0;
    for (const Surface* s : surfaces) {
        // Each surface counts towards one peak only; walled is asked first and wins over dock.
        if (s->walled) {
            atBottom = std::max(atBottom, s->peak());
        } else if (s->dock) {
            onDocks = std::max(onDocks, s->peak());
        } else {
            onWindows = std::max(onWindows, s->peak());
            // A garland counts only on a window surface, once it has a texture and is not hidden.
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
    add(" size=", fixedText(W, 0) + u'x' + fixedText(H, 0));
    add(" flakes=", count(flakes.size()));
    add(" ledges=", count(surfaces.size()));
    add(" windows=", count(tracker_.windows().size()));
    add(" garlands=", count(garlands));
    add(" driftOnWindows=", fixedText(onWindows, 1));
    add(" driftAtBottom=", fixedText(atBottom, 1));
    add(" driftOnDocks=", fixedText(onDocks, 1));
    return line;
}

void SnowScene::debugFill() {
    for (Surface* s : surfaces) {
        s->h = s->cap;
        // Heights were changed directly, so each surface is marked before the piles are redrawn.
        s->dirty = true;
    }
    redrawPiles();
}

} // namespace snihoviia
