/*
 * Runs the frame loop of one screen's snow. Each update() takes in window changes, adds missing
 * flakes, moves them all and lets them land on ledges, melts and smooths the snow, redraws changed
 * piles at intervals and places garlands that are due. The settings are read into one bounded set
 * of inputs that the steps of a frame share. The flake list, the count of regular flakes and the
 * ledge list tie the steps together, so a flake must enter and leave through the methods that keep
 * the count right. When nothing needs frames any more, the scene pauses its view.
 */
#include "SnowScene.h"

#include "FastSin.h"

#include "sprite/SpriteView.h"
#include "windows/DesktopLayout.h"
#include "windows/WindowTracker.h"
#include "settings/Presets.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cmath>

namespace snihoviia {

SnowScene::SnowScene(QSizeF size, Settings& settings, WindowTracker& tracker, uint64_t seed)
    : SpriteScene(size), settings_(settings), tracker_(tracker), rng_(seed) {}

SnowScene::~SnowScene() = default;

void SnowScene::didMove(SpriteView* view) {
    SpriteScene::didMove(view);
    // Layers are attached once, so a later move to another view does not add them again.
    if (!pileLayer.parent()) {
        pileLayer.zPosition = 5;
        garlandLayer.zPosition = 7;
        flakeLayer.zPosition = 10;
        addChild(&pileLayer);
        addChild(&garlandLayer);
        addChild(&flakeLayer);
    }
    // Until this is set, didChangeSize() and update() do nothing.
    ready = true;
    resized();
}

void SnowScene::didChangeSize(QSizeF oldSize) {
    (void)oldSize;
    if (ready) resized();
}

void SnowScene::resized() {
    const double oldW = W;
    const double oldH = H;
    W = size().width();
    H = size().height();
    if (!(W > 10) || !(H > 10)) return;
    fs = std::clamp(W / 1200, 0.9, 1.6);
    // From one usable size to another, flakes keep their relative places. Otherwise this is the
    // first usable size, and flakes are spread over the whole height at once instead of entering
    // from the top.
    if (oldW > 10 && oldH > 10) {
        for (Flake& f : flakes) {
            f.x *= W / oldW;
            f.y *= H / oldH;
        }
    } else {
        const int64_t target = settings_.enabled() ? inputs().target : 0;
        while (regular < target) {
            Flake f;
            configure(f, false);
            flakeLayer.addChild(f.node.get());
            flakes.push_back(std::move(f));
            ++regular;
        }
    }
    // Has the next frame that is not behind a full-screen window lay the ledges out for the new
    // size.
    trackerGen = -1;
}

bool SnowScene::watchesWindows(const Settings& s) {
    return (s.enabled() && s.pileWindows()) || s.garlands() || s.fir();
}

namespace {

// The flake count at a density of 100 % on a screen of about 1.3 million square
// points (a 1600 × 800 one); smaller and larger screens have proportionally fewer or
// more, within 0.6 and 2 times that.
constexpr double flakesAtFullDensity = 520;
constexpr double referenceArea = 1300000;
constexpr double minAreaFactor = 0.6;
constexpr double maxAreaFactor = 2.0;
// A target count fills in over this many seconds, never in one frame.
constexpr double fillSeconds = 2.5;
// One frame step at most, seconds: a scene that waited longer does not jump.
constexpr double maxStep = 0.05;
// How often the piles are redrawn and smoothed, seconds.
constexpr double redrawInterval = 0.8;
// Both timers are compared after a whole frame step is added, so the real interval is up to one
// step longer.
constexpr double smoothInterval = 0.25;
// A scene with nothing to do pauses its view after this long, seconds.
constexpr double idleBeforePause = 0.5;

// Non-finite values read as the menu's default; finite ones are held to twice the
// menu's range so that the flake count, speeds and sizes stay bounded.
double bounded(double v, double lo, double hi, double fallback) {
    // The finite test comes first because std::clamp would pass a NaN through.
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

} // namespace

SnowInputs SnowScene::inputs() const {
    SnowInputs in;
    // A value that is no number falls back to the registered default.
    auto fallback = [](SettingId id) { return settingKey(id).doubleDefault; };
    in.rate = bounded(settings_.rate(), 0, 200, fallback(SettingId::rate));
    in.wind = bounded(settings_.wind(), -200, 200, fallback(SettingId::wind));
    in.size = bounded(settings_.size(), 0, 200, fallback(SettingId::size));
    // With snow off the target stays 0 and both pile flags false, which makes flakes leave as they
    // reach the bottom and all piles melt.
    if (settings_.enabled()) {
        in.target = targetCount(in.rate);
        in.pileWindows = settings_.pileWindows();
        in.pileBottom = settings_.pileBottom();
    }
    return in;
}

int64_t SnowScene::targetCount(double rate) const {
    const double area = std::clamp(W * H / referenceArea, minAreaFactor, maxAreaFactor);
    // At 50 % on 1600 × 800 points the area factor is about 0.985, giving 0.5 × 520 × 0.985, or
    // 256 flakes.
    const double count = roundHalfAway(rate / 100 * flakesAtFullDensity * area);
    // At most twice what the menu's largest density gives on the largest screen.
    return static_cast<int64_t>(std::clamp(count, 0.0, 2 * flakesAtFullDensity * maxAreaFactor));
}

// Gives a flake fresh random values, in a new or a reused sprite. With top set it starts 6 to 30
// points above the screen, otherwise anywhere on it. One depth draw governs size, speed, sway and
// opacity, so that they agree.
void SnowScene::configure(Flake& f, bool top) {
    const double d = rng_.unit();
    f.z = d;
    f.near = d > 0.42;
    // Squaring the depth makes small flakes more common; the factor runs from 0.55 to 2.65.
    f.b = 0.55 + 2.1 * d * d;
    f.x = rng_.uniform(0, W);
    f.y = top ? -6 - rng_.uniform(0, 24) : rng_.uniform(0, H);
    f.vy = (24 + 60 * d) * rng_.uniform(0.8, 1.2);
    f.ph = rng_.uniform(0, 2 * M_PI);
    f.fr = rng_.uniform(0.6, 2.0);
    f.amp = (0.4 + d) * rng_.uniform(5, 18);
    f.rot = rng_.uniform(0, 2 * M_PI);
    f.vr = rng_.uniform(-0.7, 0.7);
    f.crystal = d > 0.86 && rng_.unit() < 0.75;
    f.debris = false;
    f.grace = 0;
    f.node->texture = f.crystal ? crystalTexture() : dotTexture();
    f.node->alpha = f.near ? 0.94 : 0.62;
    f.node->zRotation = 0;
    // Makes the next move apply the sprite's size even if the number is unchanged.
    f.drawn = -1;
}

void SnowScene::addDebris(double x, double y) {
    // configure() fills in every field first, then those that set debris apart are overwritten.
    // The crystal flag and texture are among them because configure() may have picked a crystal.
    // Debris is not counted in regular.
    Flake f;
    configure(f, false);
    f.x = x;
    f.y = y;
    f.z = rng_.uniform(0.7, 1.0);
    f.near = true;
    f.b = rng_.uniform(0.7, 1.8);
    f.vy = rng_.uniform(90, 180);
    f.amp *= 0.4;
    f.crystal = false;
    f.debris = true;
    f.grace = 0.5;
    f.node->texture = dotTexture();
    f.node->alpha = 0.94;
    f.node->zRotation = 0;
    flakeLayer.addChild(f.node.get());
    flakes.push_back(std::move(f));
}

bool SnowScene::behindFullScreen() const {
    return screenIsFullScreen(QRectF(screenOrigin, QSizeF(W, H)), tracker_.desktop().fullScreen);
}

void SnowScene::update(double t) {
    // Inert while either side is unusable: resized() has then kept the ledges and
    // flakes of the old size, which a frame would run against the new one.
    if (!ready || !(W > 10) || !(H > 10)) return;
    nowT = t;
    ++frames;
    const double raw = t - last;
    last = t;

    // Polling comes before the generation check, so a change it finds is handled in this same
    // frame.
    if (watchesWindows(settings_)) tracker_.poll(t);
    // A dock that has stood still long enough starts to gather its cap.
    if (dockDue > 0 && t >= dockDue) trackerGen = -1;
    // Behind a full-screen window the old generation is kept, so the sync is put off, not lost.
    if (trackerGen != tracker_.generation() && !behindFullScreen()) {
        trackerGen = tracker_.generation();
        syncSurfaces();
        redrawPiles();
    }

    // A clock that stands still or runs back counts as a sixtieth of a second. The first frame,
    // measured from 0, is normally cut to the longest step.
    const double dt = std::min(raw > 0 ? raw : 1.0 / 60, maxStep);
    const SnowInputs in = inputs();
    spawn(in, dt);
    moveFlakes(in, t, dt);
    meltAndSmooth(in, dt);

    shapeT += dt;
    if (shapeT > redrawInterval) {
        shapeT = 0;
        redrawPiles();
    }
    updateGarlands(t);

    if (needsFrames()) {
        idleT = 0;
        return;
    }
    idleT += dt;
    if (idleT > idleBeforePause) {
        idleT = 0;
        ++idlePauses;
        // Reached only after more than half a second of idle frames in a row, since a frame with
        // work resets the count.
        if (view()) view()->setPaused(true);
    }
}

void SnowScene::spawn(const SnowInputs& in, double dt) {
    if (regular >= in.target) return;
    // A target of 256 at 60 frames a second gives 256 / 60 / 2.5 = 1.7, rounded up to 2 flakes a
    // frame. Rounding up also lets small targets fill.
    const int64_t k =
        std::max<int64_t>(1, static_cast<int64_t>(std::ceil(static_cast<double>(in.target) * dt / fillSeconds)));
    for (int64_t i = 0; i < k && regular < in.target; ++i) {
        Flake f;
        configure(f, true);
        flakeLayer.addChild(f.node.get());
        flakes.push_back(std::move(f));
        ++regular;
    }
}

void SnowScene::moveFlakes(const SnowInputs& in, double t, double dt) {
    // Wind 100 at feature scale 1 means 240 points per second, which the two sines vary between
    // 0.45 and 1.55 times.
    const double gust = (in.wind / 100 * 240 * fs) *
                        (1 + 0.35 * std::sin(0.5 * t) + 0.2 * std::sin(1.31 * t + 1.7));
    const double sizeFactor = in.size / 100 * 1.2 + 0.55;
    const double speed = 0.85 + 0.004 * in.rate + 0.004 * std::fabs(in.wind);
    const bool catching = in.pileWindows || in.pileBottom;

    // Runs backwards because removeFlake() puts the last flake into the freed slot: that one has
    // already moved this frame, whereas a forward loop would skip it.
    for (size_t i = flakes.size(); i-- > 0;) {
        Flake& f = flakes[i];
        // Landing is judged by whether the step from oldY to the new y crosses the snow's surface,
        // so fast flakes do not slip through.
        const double oldY = f.y;
        const double drift = (f.z * 0.9 + 0.35) * gust;
        f.x += (fastSin(f.fr * t + f.ph) * f.amp * fs + drift) * dt;
        f.y += fs * f.vy * (f.debris ? 1.0 : speed) * dt;
        f.rot += f.vr * dt;
        // The jump is the width plus both 12-point margins, so flakes wrap out of sight: on a
        // width of 1200, −13 becomes 1211.
        if (f.x < -12)
            f.x += W + 24;
        else if (f.x > W + 12)
            f.x -= W + 24;
        if (f.y > H + 12) {
            retire(i, in.target);
            // After retire() the slot may hold another flake or be gone, so f must not be used
            // again.
            continue;
        }
        if (f.near && catching) {
            if (f.grace > 0) {
                f.grace -= dt;
            } else {
                const double deposit = depositAmount(f.b * sizeFactor * fs, fs);
                bool landed = false;
                // Ledges are tried in list order, front-most window first, and the first to catch
                // the flake ends the search.
                for (Surface* s : surfaces) {
                    if (!(f.x >= s->x0 && f.x < s->x1)) continue;
                    // The condition groups as (walled or dock) ? pileBottom : pileWindows, so
                    // docks follow the setting for the bottom.
                    if (!(s->walled || s->dock ? in.pileBottom : in.pileWindows)) continue;
                    if (s->tryCatch(f.x, oldY, f.y, deposit, rng_)) {
                        landed = true;
                        break;
                    }
                }
                if (landed) {
                    retire(i, in.target);
                    continue;
                }
            }
        }
        const double sz = f.b * sizeFactor * fs * (f.crystal ? 4.2 : 2.5);
        Sprite& sp = *f.node;
        // The size changes only with the settings, the feature scale or a new configuration, so
        // most frames can skip setting it.
        if (sz != f.drawn) {
            sp.size = QSizeF(sz, sz);
            f.drawn = sz;
        }
        sp.position = QPointF(f.x, H - f.y);
        if (f.crystal) sp.zRotation = f.rot;
    }
}

// Ends a flake's fall. While the count is within the target, a regular flake starts again at the
// top in the same sprite; surplus ones and debris are removed, so a lowered density takes effect
// gradually.
void SnowScene::retire(size_t i, int64_t target) {
    Flake& f = flakes[i];
    if (!f.debris && regular <= target) {
        configure(f, true);
        return;
    }
    if (!f.debris) --regular;
    removeFlake(i);
}

void SnowScene::removeFlake(size_t i) {
    // The sprite leaves its layer before the move or the pop destroys it. The check below avoids
    // moving the last flake onto itself.
    flakes[i].node->removeFromParent();
    if (i + 1 != flakes.size()) flakes[i] = std::move(flakes.back());
    flakes.pop_back();
}

void SnowScene::meltAndSmooth(const SnowInputs& in, double dt) {
    // Only piles whose setting is off melt, so with both on there is nothing to look for.
    if (!in.pileWindows || !in.pileBottom) {
        for (Surface* s : surfaces)
            if (!(s->walled || s->dock ? in.pileBottom : in.pileWindows)) s->melt(dt);
    }
    smoothT += dt;
    if (smoothT > smoothInterval) {
        smoothT = 0;
        for (Surface* s : surfaces) s->smooth();
    }
}

void SnowScene::updateGarlands(double t) {
    // Fir counts 2 and lights 1, giving 0 to 3. The initial garlandMode of −1 matches none of
    // these, so the first frame marks every window ledge as due.
    const int64_t mode = (settings_.fir() ? 2 : 0) + (settings_.garlands() ? 1 : 0);
    garlandLayer.hidden = mode == 0;
    if (mode != garlandMode) {
        garlandMode = mode;
        for (Surface* s : surfaces)
            if (!s->walled && !s->dock) s->garlandDue = t;
    }
    for (Surface* s : surfaces) {
        if (!(s->garlandDue > 0 && s->garlandDue <= t)) continue;
        // Cleared before placeGarland(), since garlandDrawn() discards a result while a due time
        // is set, and without an event loop it is called from inside that very call.
        s->garlandDue = 0;
        if (!s->walled) {
            for (int64_t c = 0; c < s->n; ++c) {
                const auto ci = static_cast<size_t>(c);
                // Columns with no room for snow give up what they still hold, one at a time.
                if (s->cap[ci] <= 0 && s->h[ci] > 0) shed(*s, c, c + 1);
            }
        }
        placeGarland(*s);
    }
}

// Snow being on is enough by itself. With it off, frames go on until flakes have left, piles have
// melted, garland drawings have returned and fades have ended.
bool SnowScene::needsFrames() const {
    if (settings_.enabled()) return true;
    if (!flakes.empty()) return true;
    if (pendingDraws >= 1) return true;
    // A change that update() is putting off behind a full-screen window must not keep the view
    // running.
    if (trackerGen != tracker_.generation() && !behindFullScreen()) return true;
    if ((settings_.fir() ? 2 : 0) + (settings_.garlands() ? 1 : 0) != garlandMode) return true;
    for (const Surface* s : surfaces) {
        if (s->garlandDue > 0 || s->dirty || s->lights.hasActions() || s->hasSnow()) return true;
    }
    return false;
}

} // namespace snihoviia
