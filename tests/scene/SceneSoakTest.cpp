// Drives a headless scene through thousands of random window lists, settings and
// frames and checks its invariants after every frame. Seeded: a failure names the
// seed and step, and SNIHOVIIA_SOAK_SEED=<seed> replays exactly that run
// (SNIHOVIIA_SOAK_STEPS=<n> runs longer or shorter).

#include "RandomDesktop.h"
#include "SceneInvariants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <string>

namespace snihoviia::soak {
namespace {

constexpr int32_t ownPid = -1; // the Scenario's tracker takes -1 as this process

// Values a stored setting could hold after a bad write, besides ordinary ones.
double oddValue(RandomDesktop& d) {
    static constexpr double values[] = {std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        1e308, -1e308, -50, 0, 250, 100, 55};
    if (d.chance(0.5)) return d.uniform(-20, 220);
    return values[d.pick(static_cast<int>(std::size(values)))];
}

// One random change of a setting; returns what it did.
std::string changeSetting(Settings& s, RandomDesktop& d) {
    // Switches are mostly on, so that most of the run has snow falling, piling and
    // the window list polled, while every combination still comes up.
    auto onOff = [&d](const char* name, bool on) { return std::string(name) + (on ? " on" : " off"); };
    bool on = d.chance(0.75);
    switch (d.pick(8)) {
    case 0: s.setEnabled(on); return onOff("snow", on);
    case 1: s.setPileWindows(on); return onOff("pileWindows", on);
    case 2: s.setPileBottom(on); return onOff("pileBottom", on);
    case 3: s.setGarlands(on = d.chance(0.5)); return onOff("garlands", on);
    case 4: s.setFir(on = d.chance(0.5)); return onOff("fir", on);
    case 5: s.setRate(oddValue(d)); return "rate " + std::to_string(s.rate());
    case 6: s.setWind(oddValue(d)); return "wind " + std::to_string(s.wind());
    default: s.setSize(oddValue(d)); return "size " + std::to_string(s.size());
    }
}

QSizeF someScreen(RandomDesktop& d) {
    static const QSizeF sizes[] = {{1440, 900}, {1920, 1080}, {800, 600}, {2560, 1440},
                                   {1280, 8},   {9, 900},     {0, 0},     {-100, -100}};
    return sizes[d.pick(static_cast<int>(std::size(sizes)))];
}

// Places garlands at once, in place of the drawing on the thread pool: a drawing
// that comes back at a moment of its own choosing would make a seed not replay.
// The garland sprite still fades in and is hidden as the real placement does it.
struct InstantPlacer : GarlandPlacer {
    TexturePtr texture = Texture::make(QImage(4, 4, QImage::Format_ARGB32_Premultiplied));
    int64_t placed = 0;
    void placeGarland(SnowScene& scene, Surface& s) override {
        ++placed;
        s.lights.removeAllActions();
        if (!scene.settings().garlands() && !scene.settings().fir()) {
            s.lights.hidden = true;
            return;
        }
        s.lights.texture = texture;
        s.lights.size = QSizeF(s.x1 - s.x0, 20);
        s.lights.position = QPointF(s.x0, scene.H - s.y);
        s.lights.alpha = 0;
        s.lights.hidden = false;
        s.lights.fadeIn(0.3);
    }
};

QPointF origin(uint64_t seed) {
    static const QPointF origins[] = {{0, 0}, {1920, 0}, {-1440, 120}};
    return origins[(seed >> 2) % 3];
}

struct SoakRun {
    uint64_t seed;
    RandomDesktop desktop;
    Scenario sim;
    SceneInvariants rules;
    InstantPlacer placer;
    std::deque<std::string> recent; // the last actions, for the failure message

    // The seed's low bits choose the pixel scale, the menu-bar strip and where this
    // screen lies on the desktop.
    explicit SoakRun(uint64_t s)
        : seed(s), desktop(s, {1440, 900}, origin(s), ownPid),
          sim({1440, 900}, (s & 1) ? 2.0 : 1.0, s ^ 0x5eed, (s & 2) ? 25 : 0) {
        sim.scene->screenOrigin = origin(s);
        sim.scene->setGarlandPlacer(&placer);
        sim.setWindows(desktop.windows());
    }

    void note(std::string what) {
        recent.push_back(std::move(what));
        if (recent.size() > 12) recent.pop_front();
    }

    // Changes applied before a step's first frame.
    void disturb() {
        if (desktop.chance(0.9)) note(desktop.mutate());
        sim.source.list = desktop.windows();
        if (desktop.chance(0.01)) {
            sim.source.list.reset();
            note("window list unreadable");
        }
        if (desktop.chance(0.1)) {
            sim.source.button = !sim.source.button;
            note(sim.source.button ? "button down" : "button up");
        }
        if (desktop.chance(0.03)) note(changeSetting(sim.settings, desktop));
        // A scene too small to run comes back to a usable size soon.
        const bool inert = !(sim.scene->W > 10 && sim.scene->H > 10);
        if (desktop.chance(inert ? 0.05 : 0.006)) {
            const QSizeF size = desktop.chance(0.5) ? QSizeF(1440, 900) : someScreen(desktop);
            sim.scene->setSize(size);
            note("scene size " + std::to_string(size.width()) + " x " + std::to_string(size.height()));
        }
        if (desktop.chance(0.01)) {
            sim.scene->shakeAll();
            note("shake");
        }
        if (desktop.chance(0.01)) {
            sim.scene->debugFill();
            note("fill");
            if (desktop.chance(0.3)) { // full piles meet new capacities
                static const QSizeF sizes[] = {{1440, 900}, {800, 600}, {2560, 1440}, {1500, 900}};
                sim.scene->setSize(sizes[desktop.pick(4)]);
                note("scene size " + std::to_string(sim.scene->W) + " x " + std::to_string(sim.scene->H));
            }
        }
        if (desktop.chance(0.01)) {
            sim.t += desktop.uniform(0.2, 5);
            note("clock jump");
        }
        if (desktop.chance(0.005)) sim.fps = sim.fps == 60 ? 30 : 60;
    }

    std::string frame() {
        sim.step();
        sim.wakeIfNeeded();
        return rules.after(sim);
    }

    std::string context(int step) const {
        std::string out = "seed " + std::to_string(seed) + ", step " + std::to_string(step) +
                          " (replay with SNIHOVIIA_SOAK_SEED=" + std::to_string(seed) +
                          "); last actions:";
        for (const auto& r : recent) out += "\n  " + r;
        return out;
    }

    // A calm spell: nothing changes for a while. With snow switched off the scene
    // must then come to rest and pause itself: the slowest flake falls at
    // fs × 19.2 × 0.85 points per second from 30 points above the screen to 12 below
    // it, and melting, a garland's delay and fade and the idle time take well under
    // 5 s more.
    std::string calm(bool snowOff) {
        note(snowOff ? "calm, snow off" : "calm");
        if (!snowOff) {
            for (int f = 0; f < 300; ++f) {
                rules.before(sim);
                if (auto e = frame(); !e.empty()) return e;
            }
            return {};
        }
        rules.before(sim);
        sim.settings.setEnabled(false);
        if (!(sim.scene->W > 10 && sim.scene->H > 10)) sim.scene->setSize({1440, 900});
        const SnowScene& sc = *sim.scene;
        const double limit = (sc.H + 42) / (sc.fs * 19.2 * 0.85) + 5;
        for (const double end = sim.t + limit; sim.t < end;) {
            if (auto e = frame(); !e.empty()) return e;
            if (sim.view.isPaused()) return {};
            rules.before(sim);
        }
        return "snow off and nothing moving, yet the scene did not pause in " +
               std::to_string(limit) + " s";
    }

    // Runs `steps` steps, each a change and then frames until the tracker has read
    // the list (at most half a second's worth) and maybe one more; the first broken
    // rule ends the run with a message.
    std::string run(int steps) {
        for (int step = 0; step < steps; ++step) {
            if (step % 500 == 250) {
                if (auto e = calm(step % 1000 == 250); !e.empty()) return e + "\n" + context(step);
                continue;
            }
            rules.before(sim);
            disturb();
            const int64_t reads = sim.tracker.reads();
            const int extra = desktop.pick(2);
            for (int f = 0, after = 0; f < 30 && after <= extra; ++f) {
                if (f > 0) rules.before(sim);
                if (auto e = frame(); !e.empty()) return e + "\n" + context(step);
                if (sim.tracker.reads() > reads) ++after;
            }
        }
        return {};
    }
};

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

TEST(SceneSoak, InvariantsHoldThroughRandomDesktops) {
    std::vector<uint64_t> seeds = {6, 9, 15}; // between them every pixel scale, strip and place
    if (const char* s = std::getenv("SNIHOVIIA_SOAK_SEED"); s && *s)
        seeds = {std::strtoull(s, nullptr, 10)};
    const int steps = envInt("SNIHOVIIA_SOAK_STEPS", 2000);
    for (uint64_t seed : seeds) {
        std::printf("soak seed %llu, %d steps\n", static_cast<unsigned long long>(seed), steps);
        SoakRun run(seed);
        const std::string failure = run.run(steps);
        ASSERT_TRUE(failure.empty()) << failure;
        const SnowScene& sc = *run.sim.scene;
        std::printf("  %lld frames, %lld pauses, %lld window generations; at the end %s\n",
                    static_cast<long long>(sc.frames), static_cast<long long>(sc.idlePauses),
                    static_cast<long long>(run.sim.tracker.generation()),
                    sc.debugSummary().toUtf8().constData());
        const auto& r = run.rules.reach();
        std::printf("  reached %lld flakes, %lld debris, %lld regular, %zu ledges; snow kept on "
                    "capacity 0: %lld, drift overfull: %lld\n",
                    static_cast<long long>(r.maxFlakes), static_cast<long long>(r.maxDebris),
                    static_cast<long long>(r.maxRegular), r.maxLedges,
                    static_cast<long long>(r.keptOnZeroCapacity),
                    static_cast<long long>(r.driftOverfull));
        // A soak that never got going would prove nothing.
        EXPECT_GT(run.sim.tracker.generation(), steps / 4);
        EXPECT_GT(sc.frames, steps);
        EXPECT_GT(run.placer.placed, 20);
        EXPECT_GT(sc.idlePauses, 0) << "the scene never had a quiet moment";
    }
}

// The same seed must give the same run, or a reported seed would not replay.
TEST(SceneSoak, ASeedReplaysExactly) {
    auto fingerprint = [](uint64_t seed) {
        SoakRun run(seed);
        EXPECT_EQ(run.run(200), "");
        const SnowScene& sc = *run.sim.scene;
        double sum = static_cast<double>(sc.flakes.size());
        for (const Flake& f : sc.flakes) sum += f.x * 3 + f.y;
        for (const Surface* s : sc.surfaces)
            for (double h : s->h) sum += h;
        return sum;
    };
    EXPECT_EQ(fingerprint(42), fingerprint(42));
}

} // namespace
} // namespace snihoviia::soak
