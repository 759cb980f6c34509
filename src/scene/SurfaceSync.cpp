#include "SnowScene.h"

#include "windows/WindowTracker.h"
#include "settings/Presets.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace snihoviia {

namespace {

// No real window is wider than X11's coordinate range; anything beyond it (or not a
// finite number) would only make a ledge of millions of columns.
constexpr double maxLedgeWidth = 65536;
// A ledge's piles, per feature scale: the highest capacity of a window's or a dock's
// ledge and of the drift, points.
constexpr double ledgeMaxHeight = 20;
constexpr double driftMaxHeight = 26;
// The chance that a window's or dock's ledge keeps a near flake crossing it (the drift
// keeps every one).
constexpr double ledgeCatch = 0.8;
// A flake rolls on where its column stands this many column widths above a neighbour.
constexpr double rollSlope = 1.2;
// A ledge that moved further than this (points) sheds its snow.
constexpr double movedDistance = 0.5;
// A window whose top edge lies this close below the screen's top (points, after the
// top panels) gets no pile: there is no room to show one.
constexpr double atTopMargin = 6;
// The garland is drawn anew this long after its ledge last changed, seconds; the old
// one fades out in the meantime.
constexpr double garlandDelay = 0.35;
constexpr double garlandFadeOut = 0.08;
// Shed snow: columns lower than this (points) make no debris, and a column of height f
// makes one flake of debris with the chance f × debrisPerPoint / fs, while fewer than
// maxFlakes fall.
constexpr double shedMinimum = 0.02;
constexpr double debrisPerPoint = 0.22;
constexpr size_t maxFlakes = 1600;

int64_t columnCount(double width, double fs) {
    return std::max<int64_t>(2, static_cast<int64_t>(roundHalfAway(width / (3 * fs))));
}

QString intText(double v) { return QString::number(static_cast<long long>(v)); }

QString geometrySignature(const Surface& s, bool atTop) {
    return intText(roundHalfAway(s.x0)) + u',' + intText(roundHalfAway(s.y)) + u',' +
           intText(roundHalfAway(s.x1 - s.x0)) + u',' +
           (atTop ? QStringLiteral("true") : QStringLiteral("false"));
}

QString runsText(const std::vector<std::pair<double, double>>& runs) {
    QString out;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i) out += u',';
        out += intText(std::trunc(runs[i].first)) + u':' + intText(std::trunc(runs[i].second));
    }
    return out;
}

// Open columns: on screen and not behind any window in front.
std::vector<bool> openColumns(const Surface& s, const std::vector<WinInfo>& windows, size_t i,
                              QPointF origin, double W) {
    const auto count = static_cast<size_t>(s.n);
    std::vector<bool> open(count);
    for (size_t c = 0; c < count; ++c) {
        const double centre = s.x0 + (static_cast<double>(c) + 0.5) * s.cw;
        open[c] = centre >= 0 && centre <= W;
    }
    const double line = s.y + 0.5;
    for (size_t j = 0; j < i; ++j) {
        const QRectF& f = windows[j].frame;
        if (!(f.top() - origin.y() <= line && line < f.bottom() - origin.y())) continue;
        const double lo = std::floor((f.left() - origin.x() - s.x0) / s.cw);
        const double hi = std::ceil((f.right() - origin.x() - s.x0) / s.cw);
        if (!(hi > 0 && lo < static_cast<double>(count))) continue;
        const auto from = static_cast<size_t>(std::max(lo, 0.0));
        const auto to = static_cast<size_t>(std::min(hi, static_cast<double>(count)));
        std::fill(open.begin() + static_cast<std::ptrdiff_t>(from),
                  open.begin() + static_cast<std::ptrdiff_t>(to), false);
    }
    return open;
}

std::vector<std::pair<double, double>> visibleRuns(const std::vector<bool>& open, double cw) {
    std::vector<std::pair<double, double>> runs;
    size_t c = 0;
    while (c < open.size()) {
        if (!open[c]) {
            ++c;
            continue;
        }
        const size_t first = c;
        while (c < open.size() && open[c]) ++c;
        runs.emplace_back(static_cast<double>(first) * cw, static_cast<double>(c) * cw);
    }
    return runs;
}

// Whether part of the old runs lies outside every new one: something came in front.
bool lostCover(const std::vector<std::pair<double, double>>& before,
               const std::vector<std::pair<double, double>>& now) {
    for (const auto& [a, b] : before) {
        double from = a;
        for (const auto& [c, d] : now)
            if (c <= from && d > from) from = d;
        if (from < b) return true;
    }
    return false;
}

} // namespace

Surface& SnowScene::makeSurface(uint32_t key, bool withLights) {
    auto owned = std::make_unique<Surface>(key);
    Surface& s = *owned;
    surfById[key] = std::move(owned);
    pileLayer.addChild(&s.node);
    if (withLights) {
        s.lights.hidden = true;
        garlandLayer.addChild(&s.lights);
    }
    return s;
}

void SnowScene::syncSurfaces() {
    const std::vector<WinInfo>& windows = tracker_.windows();
    const double ox = screenOrigin.x();
    const double oy = screenOrigin.y();
    std::unordered_set<uint32_t> seen;
    std::vector<Surface*> list;

    for (size_t i = 0; i < windows.size(); ++i) {
        const WinInfo& w = windows[i];
        // Key 0 is the bottom drift's; a repeated number keeps its front-most window.
        if (!w.isSurface || w.id == 0 || seen.count(w.id)) continue;
        const double left = w.frame.left() - ox;
        const double right = w.frame.right() - ox;
        const double depth = w.frame.top() - oy;
        if (!(depth >= topInset - 1 && depth < H - 24 && right > 8 && left < W - 8)) continue;
        const double width = right - left;
        if (!(width > 0 && width <= maxLedgeWidth)) continue;
        const int64_t count = columnCount(width, fs);

        Surface* s;
        if (auto it = surfById.find(w.id); it != surfById.end()) {
            s = it->second.get();
            const double distance = std::hypot(left - s->x0, depth - s->y);
            if (distance > movedDistance) {
                // Shed before resampling: the old count, x0 and cw say where the snow lay.
                shed(*s, 0);
                s->dirty = true;
                s->node.hidden = true;
            }
            if (s->n != count) s->resample(count);
        } else {
            s = &makeSurface(w.id, true);
            s->resample(count);
        }
        s->x0 = left;
        s->x1 = right;
        s->y = depth;
        s->cw = width / static_cast<double>(count);
        s->walled = false;
        s->maxH = ledgeMaxHeight * fs;
        s->catchP = ledgeCatch;
        s->slope = rollSlope * s->cw;

        const std::vector<bool> open = openColumns(*s, windows, i, screenOrigin, W);
        auto runs = visibleRuns(open, s->cw);
        const bool atTop = s->y <= topInset + atTopMargin;
        const QString geom = geometrySignature(*s, atTop);
        const QString sig = geom + u'|' + runsText(runs);
        const bool sameGeometry = geom == s->geomSig;
        if (sig != s->garlandSig) {
            // A window come in front hides the garland behind it at once; until the
            // new one is drawn, none shows (one picture cannot be cut).
            if (sameGeometry && !s->lights.hidden && lostCover(s->garlandRuns, runs)) {
                s->lights.removeAllActions();
                s->lights.hidden = true;
                s->garlandCut = true;
            }
            s->garlandSig = sig;
            s->geomSig = geom;
            s->garlandRuns = std::move(runs);
            s->garlandDue = nowT + garlandDelay;
            if (!sameGeometry) {
                s->garlandCut = false;
                s->lights.removeAllActions();
                s->lights.fadeOut(garlandFadeOut);
            }
        }
        s->windowProfile(open, atTop);
        for (int64_t c = 0; c < s->n; ++c) {
            const auto ci = static_cast<size_t>(c);
            if (s->cap[ci] <= 0) {
                if (s->h[ci] > 0 && !sameGeometry) shed(*s, c, c + 1);
                // Covered: no longer drawn, shed when the garland falls due.
                else if (s->h[ci] > 0) s->dirty = true;
            } else if (s->cap[ci] < s->h[ci]) {
                s->h[ci] = s->cap[ci];
                s->dirty = true;
            }
        }
        seen.insert(w.id);
        list.push_back(s);
    }

    syncDocks(seen, list);

    Surface* drift;
    if (auto it = surfById.find(0); it != surfById.end())
        drift = it->second.get();
    else
        drift = &makeSurface(0, false);
    const int64_t count = columnCount(W, fs);
    if (drift->n != count) drift->resample(count);
    drift->x0 = 0;
    drift->x1 = W;
    // A panel that came or went carries the snow along with its edge.
    const double driftY = H - std::clamp(bottomInset, 0.0, H / 2);
    if (drift->y != driftY) drift->dirty = true;
    drift->y = driftY;
    drift->cw = W / static_cast<double>(count);
    drift->walled = true;
    drift->maxH = driftMaxHeight * fs;
    drift->catchP = 1;
    drift->slope = rollSlope * drift->cw;
    drift->driftProfile();
    // Under a dock that stands on the drift's line there is no drift: it lies beside it.
    for (const QRectF& p : dockLedges) {
        if (!(p.top() - oy < driftY && p.bottom() - oy >= driftY - 1)) continue;
        for (int64_t c = 0; c < drift->n; ++c) {
            const double centre = (static_cast<double>(c) + 0.5) * drift->cw;
            if (centre < p.left() - ox || centre > p.right() - ox) continue;
            const auto ci = static_cast<size_t>(c);
            drift->cap[ci] = 0;
            // Hidden behind the dock: nothing to see fall.
            if (drift->h[ci] > 0) drift->dirty = true;
            drift->h[ci] = 0;
        }
    }
    seen.insert(0);
    list.push_back(drift);

    std::vector<uint32_t> gone;
    for (const auto& [key, s] : surfById)
        if (!seen.count(key)) gone.push_back(key);
    surfaces = std::move(list);
    for (uint32_t key : gone) dropSurface(key);
}

namespace {

// A dock's ledge is known by where it stands across the screen and its width: one
// that slides up or down keeps its key (and sheds as a moved window does); one that
// moves sideways or changes width is another ledge. The top bit keeps these apart
// from window numbers (X11 ids use 29 bits).
uint32_t dockKey(const QRectF& p) {
    const auto left = static_cast<uint32_t>(static_cast<int64_t>(roundHalfAway(p.left())) & 0x7fff);
    const auto width = static_cast<uint32_t>(static_cast<int64_t>(roundHalfAway(p.width())) & 0xffff);
    return 0x80000000u | left << 16 | width;
}

} // namespace

void SnowScene::syncDocks(std::unordered_set<uint32_t>& seen, std::vector<Surface*>& list) {
    const double ox = screenOrigin.x();
    const double oy = screenOrigin.y();
    dockDue = 0;
    for (const QRectF& p : dockLedges) {
        const double left = std::max(p.left() - ox, 0.0);
        const double right = std::min(p.right() - ox, W);
        const double depth = p.top() - oy;
        const double width = right - left;
        if (!(width >= 8 && width <= maxLedgeWidth && depth > topInset && depth < H)) continue;
        const uint32_t key = dockKey(p);
        if (seen.count(key)) continue;
        const int64_t count = columnCount(width, fs);
        Surface* s;
        if (auto it = surfById.find(key); it != surfById.end()) {
            s = it->second.get();
            if (std::hypot(left - s->x0, depth - s->y) > movedDistance) {
                shed(*s, 0);
                s->node.hidden = true;
                s->still = nowT;
            }
            if (s->n != count) s->resample(count);
        } else {
            s = &makeSurface(key, false);
            s->resample(count);
            s->still = nowT;
        }
        s->x0 = left;
        s->x1 = right;
        s->y = depth;
        s->cw = width / static_cast<double>(count);
        s->walled = false;
        s->dock = true;
        s->maxH = ledgeMaxHeight * fs;
        s->catchP = ledgeCatch;
        s->slope = rollSlope * s->cw;
        const bool settled = nowT - s->still >= dockSettle;
        if (!settled) {
            const double due = s->still + dockSettle;
            dockDue = dockDue > 0 ? std::min(dockDue, due) : due;
        }
        s->windowProfile(std::vector<bool>(static_cast<size_t>(count), settled), false);
        for (int64_t c = 0; c < s->n; ++c) {
            const auto ci = static_cast<size_t>(c);
            if (s->cap[ci] < s->h[ci]) {
                s->h[ci] = s->cap[ci];
                s->dirty = true;
            }
        }
        seen.insert(key);
        list.push_back(s);
    }
}

void SnowScene::dropSurface(uint32_t key) {
    auto it = surfById.find(key);
    if (it == surfById.end()) return;
    Surface& s = *it->second;
    shed(s, 0);
    s.node.removeFromParent();
    s.lights.removeFromParent();
    surfById.erase(it);
}

void SnowScene::shed(Surface& s, int64_t first, int64_t end) {
    const int64_t stop = std::min(end < 0 ? s.n : end, static_cast<int64_t>(s.h.size()));
    for (int64_t c = std::max<int64_t>(first, 0); c < stop; ++c) {
        double& height = s.h[static_cast<size_t>(c)];
        const double f = height;
        if (f < shedMinimum) continue;
        height = 0;
        s.dirty = true;
        if (flakes.size() >= maxFlakes) continue;
        if (rng_.unit() < f * debrisPerPoint / fs)
            addDebris(s.x0 + (static_cast<double>(c) + 0.5) * s.cw, s.y - rng_.uniform(0, f));
    }
}

void SnowScene::shakeAll() {
    for (Surface* s : surfaces) shed(*s, 0);
    redrawPiles();
}

} // namespace snihoviia
