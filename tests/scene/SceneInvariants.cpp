#include "SceneInvariants.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <unordered_set>

namespace snihoviia::soak {

namespace {

template <typename... Parts> std::string say(const Parts&... parts) {
    std::ostringstream out;
    out.precision(17);
    (out << ... << parts);
    return out.str();
}

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

} // namespace

void SceneInvariants::before(const Scenario& sim) {
    const SnowScene& sc = *sim.scene;
    regular_ = sc.regular;
    total_ = static_cast<int64_t>(sc.flakes.size());
    frames_ = sc.frames;
    generation_ = sim.tracker.generation();
    W_ = sc.W;
    H_ = sc.H;
}

std::string SceneInvariants::after(const Scenario& sim) {
    const SnowScene& sc = *sim.scene;
    const bool frameRan = sc.frames > frames_;
    // smoothT is set to 0 by the pass itself and only grows otherwise.
    const bool smoothed = frameRan && sc.smoothT == 0;
    if (sc.W != W_ || sc.H != H_) driftMayOverfill_ = true;

    if (sim.tracker.generation() < generation_) return "the tracker's generation went back";
    for (const WinInfo& w : sim.tracker.windows()) {
        const QRectF& f = w.frame;
        // A surface is large; a large window may be none when it is one of ours.
        if (!(finite(f.topLeft()) && std::isfinite(f.width()) && std::isfinite(f.height()) &&
              f.width() >= 20 && f.height() >= 20) ||
            (w.isSurface && !(f.width() >= 160 && f.height() >= 80)))
            return say("the tracker lists window ", w.id, " at (", f.x(), ", ", f.y(), ", ",
                       f.width(), " x ", f.height(), ")");
    }
    if (frameRan && sc.trackerGen != sim.tracker.generation())
        return say("a frame ran but the ledges are from generation ", sc.trackerGen, ", not ",
                   sim.tracker.generation());
    if (sim.view.isPaused() && sc.needsFrames())
        return "the view stayed paused although the scene needs frames";
    if (auto e = flakes(sim); !e.empty()) return e;
    if (auto e = ledges(sim, frameRan, smoothed); !e.empty()) return e;
    if (auto e = layers(sc); !e.empty()) return e;
    if (smoothed) driftMayOverfill_ = false;
    return {};
}

std::string SceneInvariants::flakes(const Scenario& sim) const {
    const SnowScene& sc = *sim.scene;
    int64_t regular = 0;
    for (size_t i = 0; i < sc.flakes.size(); ++i) {
        const Flake& f = sc.flakes[i];
        if (!f.debris) ++regular;
        if (!std::isfinite(f.x) || !std::isfinite(f.y) || !finite(f.node->position))
            return say("flake ", i, " is at (", f.x, ", ", f.y, ")");
    }
    if (regular != sc.regular)
        return say("regular is ", sc.regular, " but ", regular, " flakes are not debris");

    const int64_t total = static_cast<int64_t>(sc.flakes.size());
    const int64_t debris = total - regular;
    const int64_t target = sc.inputs().target;
    // Regular flakes are only added (spawning, the first fill) while below the
    // current target, and the target never exceeds 2080.
    if (regular > maxRegular || regular > std::max(regular_, target))
        return say(regular, " regular flakes; before the step ", regular_, ", target ", target);
    // Debris is made only while fewer than 1600 flakes exist, so at most 1600 of it
    // at any time, and right after making it the scene holds at most 1600 flakes.
    // Within one step the only growth after that is spawning, so either nothing was
    // made (the total grows by the regular flakes added at most) or the total ends
    // at most 1600 plus the regular flakes the step added.
    reach_.maxFlakes = std::max(reach_.maxFlakes, total);
    reach_.maxDebris = std::max(reach_.maxDebris, debris);
    reach_.maxRegular = std::max(reach_.maxRegular, regular);
    if (debris > debrisStop) return say(debris, " debris flakes");
    const int64_t bound = std::max(total_, debrisStop) + std::max<int64_t>(0, regular - regular_);
    if (total > bound)
        return say(total, " flakes after a step that began with ", total_, " (", regular_,
                   " regular) and ends with ", regular, " regular: more than ", bound);
    return {};
}

std::string SceneInvariants::ledges(const Scenario& sim, bool frameRan, bool smoothed) const {
    const SnowScene& sc = *sim.scene;
    if (sc.surfaces.size() != sc.surfById.size())
        return say(sc.surfaces.size(), " ledges listed, ", sc.surfById.size(), " by key");
    reach_.maxLedges = std::max(reach_.maxLedges, sc.surfaces.size());
    std::unordered_set<const Surface*> seen;
    for (size_t i = 0; i < sc.surfaces.size(); ++i) {
        const Surface* s = sc.surfaces[i];
        if (!seen.insert(s).second) return say("ledge ", s->key, " is listed twice");
        auto it = sc.surfById.find(s->key);
        if (it == sc.surfById.end() || it->second.get() != s)
            return say("ledge ", s->key, " is listed but not held under its key");
        const bool last = i + 1 == sc.surfaces.size();
        if (last != (s->key == 0) || s->walled != (s->key == 0))
            return say("ledge ", s->key, " at place ", i, " of ", sc.surfaces.size(),
                       (s->walled ? " is walled" : " is not walled"));
        if (auto e = ledge(*s, smoothed); !e.empty()) return e;
    }
    if (frameRan && !sc.surfaces.empty()) {
        const Surface& d = *sc.surfaces.back();
        if (d.x0 != 0 || d.x1 != sc.W || d.y != sc.H)
            return say("the drift spans ", d.x0, "…", d.x1, " at ", d.y, " on a ", sc.W, " x ",
                       sc.H, " scene");
    }
    if (frameRan && sc.surfaces.empty()) return "a frame ran and left no bottom drift";
    return {};
}

std::string SceneInvariants::ledge(const Surface& s, bool smoothed) const {
    const auto where = [&](size_t c) { return say("ledge ", s.key, " column ", c, " of ", s.n); };
    if (s.n < 2 || s.h.size() != static_cast<size_t>(s.n) || s.cap.size() != static_cast<size_t>(s.n))
        return say("ledge ", s.key, " has n ", s.n, ", ", s.h.size(), " heights, ", s.cap.size(),
                   " capacities");
    if (!std::isfinite(s.x0) || !std::isfinite(s.x1) || !std::isfinite(s.y) ||
        !(std::isfinite(s.cw) && s.cw > 0))
        return say("ledge ", s.key, " spans ", s.x0, "…", s.x1, " at ", s.y, ", cw ", s.cw);
    for (size_t c = 0; c < s.h.size(); ++c) {
        const double h = s.h[c], cap = s.cap[c];
        // Comparisons rather than isfinite(): NaN fails both, and this loop is hot.
        if (!(h >= 0 && h < HUGE_VAL)) return where(c) + say(" holds ", h);
        if (!(cap >= 0 && cap < HUGE_VAL)) return where(c) + say(" has capacity ", cap);
        if (h <= cap + 1e-9) continue;
        // After a smoothing pass nothing is above its capacity. Otherwise a window
        // ledge may keep snow on columns whose capacity dropped to 0 until they are
        // shed or smoothed, and the drift may be overfull just after a resize.
        const bool allowed = !smoothed && (s.walled ? driftMayOverfill_ : cap <= 0);
        if (!allowed)
            return where(c) + say(" holds ", h, " over its capacity ", cap,
                                  smoothed ? " right after smoothing" : "");
        ++(s.walled ? reach_.driftOverfull : reach_.keptOnZeroCapacity);
    }
    return {};
}

std::string SceneInvariants::layers(const SnowScene& sc) const {
    if (sc.flakeLayer.children().size() != sc.flakes.size())
        return say(sc.flakeLayer.children().size(), " flake sprites for ", sc.flakes.size(),
                   " flakes");
    // Each flake owns its own sprite and a node is a child of its parent at most once,
    // so equal counts and every sprite under the layer make the two the same set.
    for (const Flake& f : sc.flakes)
        if (f.node->parent() != &sc.flakeLayer) return "a flake's sprite is not in the flake layer";
    size_t windowLedges = 0;
    for (const auto& [key, s] : sc.surfById) {
        if (s->node.parent() != &sc.pileLayer)
            return say("the pile sprite of ledge ", key, " is not in the pile layer");
        const Node* lightsParent = s->walled ? nullptr : &sc.garlandLayer;
        if (s->lights.parent() != lightsParent)
            return say("the garland sprite of ledge ", key, " is in the wrong place");
        if (!s->walled) ++windowLedges;
    }
    if (sc.pileLayer.children().size() != sc.surfById.size())
        return say(sc.pileLayer.children().size(), " pile sprites for ", sc.surfById.size(),
                   " ledges");
    if (sc.garlandLayer.children().size() != windowLedges)
        return say(sc.garlandLayer.children().size(), " garland sprites for ", windowLedges,
                   " window ledges");
    return {};
}

} // namespace snihoviia::soak
