/*
 * Checks how a scene turns the tracker's window list, the docks and the screen size into ledges,
 * and what becomes of the snow when these change. show() hands over a list ordered front to back
 * and lets the scene sync; tests then look at the ledge found by window number, its open runs, its
 * signatures and the debris flakes that shed snow left behind. The drift along the screen's bottom
 * has key 0 and stays last in the list of surfaces. Fields the scene does not watch, such as
 * dockLedges and bottomInset, take effect only after trackerGen is set to −1 and a frame is run.
 */
#include "SceneFixture.h"
#include "harness/Windows.h"

using namespace snihoviia;
using namespace snihoviia::test;

namespace {

// A still scene (no snow, no garlands) of the given size that follows `windows`.
struct SyncFixture {
    Scenario sim;
    SyncFixture(QSizeF size, double topInset = 0) : sim(size, 1, 1, topInset, [](Settings& s) {
        quietSettings(s);
        s.setEnabled(true);
        s.setRate(0);
        s.setWind(0); // debris stays where it was made, give or take its sway
    }) {}
    SnowScene& sc() { return *sim.scene; }
    void show(std::vector<RawWindow> windows) { syncWindows(sim, std::move(windows)); }
    // Returns null when the window has no ledge. The scene keeps ownership: the pointer survives a
    // sync that keeps the ledge, but not one that drops it.
    Surface* ledge(uint32_t id) {
        auto it = sc().surfById.find(id);
        return it == sc().surfById.end() ? nullptr : it->second.get();
    }
    // Counts the flakes made from shed snow. With the snow rate at 0 this shows how much fell off
    // the piles.
    int debris() const {
        int n = 0;
        for (const auto& f : sim.scene->flakes) n += f.debris;
        return n;
    }
};

} // namespace

TEST(Sync, QualificationAgainstTheTopStripAndTheBottom) {
    struct Case {
        const char* name;
        double depth;
        bool ledge;
        const char* atTop;
    };
    // With a strip of 25, a top edge from 24 (one point into it) down to just above 900 − 24 = 876
    // makes a ledge. Up to 25 + 6 = 31 it counts as at the top of the screen: the ledge exists,
    // but has no room for snow.
    const Case cases[] = {
        {"one point into the menu bar", 24, true, "true"},
        {"deeper into the menu bar", 23.9, false, nullptr},
        {"within 6 of the strip", 31, true, "true"},
        {"below the strip", 32, true, "false"},
        {"bottom 24 points", 876, false, nullptr},
        {"just above them", 875.9, true, "false"},
    };
    for (const auto& c : cases) {
        SyncFixture f({1440, 900}, 25);
        f.show({win(4, 100, c.depth, 400, 300)});
        Surface* s = f.ledge(4);
        ASSERT_EQ(s != nullptr, c.ledge) << c.name;
        // The cases without a ledge carry a null atTop, so they must stop here before it is read
        // as text.
        if (!s) continue;
        EXPECT_TRUE(s->geomSig.endsWith(QString::fromLatin1(c.atTop))) << c.name;
        if (QString::fromLatin1(c.atTop) == "true") EXPECT_EQ(maxOf(s->cap), 0) << c.name;
        else EXPECT_GT(maxOf(s->cap), 0) << c.name;
    }
}

TEST(Sync, HorizontalQualification) {
    struct Case {
        const char* name;
        double x;
        bool ledge;
    };
    // More than 8 points must lie on the screen: −392 + 400 = 8 is too little and −391 gives 9. On
    // the right, 1440 − 1432 = 8 fails in the same way.
    for (const Case c : {Case{"reaches 8 in", -392, false}, Case{"reaches 9 in", -391, true},
                         Case{"starts 9 before the edge", 1431, true},
                         Case{"starts 8 before the edge", 1432, false},
                         Case{"other screen", 2000, false}}) {
        SyncFixture f({1440, 900});
        f.show({win(4, c.x, 300, 400, 300)});
        EXPECT_EQ(f.ledge(4) != nullptr, c.ledge) << c.name;
    }
}

TEST(Sync, ColumnCounts) {
    struct Case {
        double screenW, windowW;
        int64_t n;
    };
    // The count is the window's width over 3 × fs, rounded: 1000 / 3 gives 333 on a 1200 screen,
    // and 1000 / 4.8 gives 208 at 2880, where fs is 1.6. The column width is then stretched so
    // that the columns fill the window exactly.
    for (const Case c : {Case{1200, 1000, 333}, Case{2880, 1000, 208}, Case{1200, 160, 53},
                         Case{2880, 160, 33}}) {
        SyncFixture f({c.screenW, 900});
        f.show({win(4, 100, 300, c.windowW, 300)});
        Surface* s = f.ledge(4);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->n, c.n) << c.screenW << " " << c.windowW;
        EXPECT_DOUBLE_EQ(s->cw, c.windowW / static_cast<double>(c.n));
        EXPECT_DOUBLE_EQ(s->slope, 1.2 * s->cw);
    }
}

TEST(Sync, OffScreenColumnsAreClosed) {
    SyncFixture f({1200, 900});
    f.show({win(4, -300, 300, 600, 300)});
    Surface* s = f.ledge(4);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->x0, -300);
    EXPECT_EQ(s->x1, 300) << "the ledge spans the whole window";
    // Runs are measured from the window's left edge, not the screen's, so 300 here means screen x
    // 0.
    ASSERT_EQ(s->garlandRuns.size(), 1u);
    // 200 columns of 3: column 100's centre is at 1.5, the first on screen.
    EXPECT_DOUBLE_EQ(s->garlandRuns[0].first, 300);
    EXPECT_DOUBLE_EQ(s->garlandRuns[0].second, 600);
}

TEST(Sync, WindowsInFrontCloseColumnsOnTheLedgeLine) {
    struct Case {
        const char* name;
        double frontBottom; // of the front window, which starts at y 100
        bool hides;
    };
    for (const Case c : {Case{"ends 0.4 below the ledge line", 300.4, false},
                         Case{"ends 0.6 below it", 300.6, true}}) {
        SyncFixture f({1200, 900});
        // Window 9 comes first in the list and is therefore in front of 4. It starts above the
        // ledge line at 300, so only its bottom edge decides whether it covers the line; the cases
        // put half a point of tolerance between them.
        f.show({win(9, 400, 100, 100, c.frontBottom - 100), win(4, 100, 300, 600, 300)});
        Surface* s = f.ledge(4);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->garlandRuns.size(), c.hides ? 2u : 1u) << c.name;
    }
    SyncFixture f({1200, 900});
    f.show({win(9, 400.5, 100, 100, 300), win(4, 100, 300, 600, 300)});
    const Surface* s = f.ledge(4);
    ASSERT_EQ(s->garlandRuns.size(), 2u);
    // Columns only partly behind are closed: 300.5 / 3 → from column 100, 400.5 / 3 → to 134.
    EXPECT_DOUBLE_EQ(s->garlandRuns[0].second, 300);
    EXPECT_DOUBLE_EQ(s->garlandRuns[1].first, 402);
    // The garland signature is the geometry text followed by the open runs, so it changes when a
    // window in front moves even though the ledge itself has not.
    EXPECT_EQ(s->garlandSig, QStringLiteral("100,300,600,false|0:300,402:600"));
}

TEST(Sync, SignatureTexts) {
    SyncFixture f({1200, 900});
    f.show({win(4, 100.4, 200.6, 800.5, 300)});
    const Surface* s = f.ledge(4);
    ASSERT_TRUE(s);
    // Position and width are rounded to whole points, which keeps tiny shifts from looking like a
    // new geometry.
    EXPECT_EQ(s->geomSig, QStringLiteral("100,201,801,false"));
    EXPECT_EQ(s->garlandSig, QStringLiteral("100,201,801,false|0:800"));
    EXPECT_DOUBLE_EQ(s->garlandDue, 0) << "fell due and was consumed";
}

TEST(Sync, MovingShedsFromTheOldPlaceSmallMovesKeepTheSnow) {
    SyncFixture f({1200, 900});
    f.show({win(4, 100, 300, 600, 300)});
    // Fills the piles at once, sparing the test the long wait for falling snow.
    f.sc().debugFill();
    Surface* s = f.ledge(4);
    const double full = maxOf(s->h);
    ASSERT_GT(full, 10);

    f.show({win(4, 100.4, 300, 600, 300)});
    EXPECT_GT(maxOf(s->h), 0.95 * full) << "0.4 points keeps it";
    EXPECT_EQ(f.debris(), 0);

    f.show({win(4, 103.4, 300, 600, 300)});
    EXPECT_EQ(maxOf(s->h), 0) << "3 points sheds everything";
    EXPECT_TRUE(s->node.hidden);
    // The same ledge object now stands at the new place, while the debris below must still lie
    // over the old one.
    EXPECT_EQ(s->x0, 103.4);
    ASSERT_GT(f.debris(), 50);
    for (const auto& fl : f.sc().flakes) {
        if (!fl.debris) continue;
        EXPECT_GE(fl.x, 100) << "debris starts over the old ledge";
        EXPECT_LE(fl.x, 700);
        // Debris falls at no more than 180 points a second and a frame lasts at most 0.05 s, which
        // allows 9 points.
        EXPECT_LE(fl.y, 300 + 180 * 0.05) << "at most one frame's fall below the ledge";
    }
}

TEST(Sync, MoveAndResizeInOneReadShedsTheOldPileFromTheOldPlace) {
    struct Rect {
        double x, y, w, h;
    };
    struct Case {
        const char* name;
        Rect from, to;
    };
    const Rect normal{400, 300, 300, 300};
    // The top is at 10 and not 0: a ledge within 6 points of the screen's top holds no snow, and
    // "restore" needs a full pile to shed.
    const Rect maximised{0, 10, 1200, 880};
    const Case cases[] = {
        {"maximise", normal, maximised},
        {"restore", maximised, normal},
        {"snap to the left half", normal, {0, 10, 600, 880}},
        {"move and shrink", normal, {450, 350, 200, 200}},
        {"move and grow", normal, {350, 250, 500, 400}},
    };
    for (const auto& c : cases) {
        SyncFixture f({1200, 900});
        f.show({win(4, c.from.x, c.from.y, c.from.w, c.from.h)});
        Surface* s = f.ledge(4);
        ASSERT_TRUE(s) << c.name;
        f.sc().debugFill();
        // Puts off the next smoothing, so that the heights counted below are the ones that get
        // shed.
        f.sc().smoothT = 0;
        // Copied because the sync overwrites these fields in the same Surface.
        const double x0 = s->x0, x1 = s->x1, y = s->y, cw = s->cw;
        // Every old column of 4.55 points or more gives one flake (fs 1), thinner ones
        // may; none comes from anywhere but the old ledge.
        int sure = 0, possible = 0;
        // The chance of a flake grows with the height and reaches certainty at about 4.55 points
        // (0.22 × 4.55 ≈ 1); below 0.02 a column is not shed at all. The two counts bound the
        // number of debris flakes from both sides.
        for (double h : s->h) {
            sure += h >= 4.55;
            possible += h >= 0.02;
        }
        ASSERT_GT(sure, 50) << c.name;

        f.show({win(4, c.to.x, c.to.y, c.to.w, c.to.h)});
        ASSERT_EQ(s->x0, c.to.x) << c.name;
        EXPECT_EQ(s->n, static_cast<int64_t>(std::lround(c.to.w / 3))) << c.name;
        EXPECT_EQ(maxOf(s->h), 0) << c.name << ": the ledge restarts empty";
        EXPECT_GE(f.debris(), sure) << c.name;
        EXPECT_LE(f.debris(), possible) << c.name;
        double lo = 1e9, hi = -1e9;
        for (const auto& fl : f.sc().flakes) {
            if (!fl.debris) continue;
            lo = std::min(lo, fl.x);
            hi = std::max(hi, fl.x);
            EXPECT_LE(fl.y, y + 180 * 0.05) << c.name << ": from the old ledge line";
            EXPECT_GE(fl.y, y - 20) << c.name;
        }
        // One frame's sway (at most 1.4 × 18 × 0.4 points a second) moves debris by
        // less than a point.
        EXPECT_GE(lo, x0 + cw / 2 - 1) << c.name;
        EXPECT_LE(hi, x1 - cw / 2 + 1) << c.name;
        // Debris in the right range could still come from one spot, so its spread must also match
        // the width of the old pile.
        EXPECT_GT(hi - lo, 0.9 * (x1 - x0)) << c.name << ": over the whole old pile";
    }
}

TEST(Sync, ResizeKeepsTheCornerResamplesAndLowers) {
    SyncFixture f({1200, 900});
    f.show({win(4, 100, 300, 600, 300)});
    f.sc().debugFill();
    // The left corner and the top stay, so this is a resize and not a move: 200 columns are
    // resampled to 100 and the snow is kept. Only what exceeds the new capacities, as at the right
    // end that now rounds off, falls as debris.
    f.show({win(4, 100, 300, 300, 300)});
    Surface* s = f.ledge(4);
    EXPECT_EQ(s->n, 100);
    EXPECT_GT(f.debris(), 0) << "the new rounded end lost its snow";
    // The margin of 1e-12 allows for rounding in the arithmetic.
    for (int64_t c = 0; c < s->n; ++c) EXPECT_LE(s->h[c], s->cap[c] + 1e-12);
}

TEST(Sync, CoveredSnowWaitsForTheGarlandOrSmoothing) {
    SyncFixture f({1200, 900});
    f.show({win(4, 100, 300, 600, 300)});
    Surface* s = f.ledge(4);
    const double dueBefore = s->garlandDue;
    f.sc().debugFill();
    f.sc().smoothT = 0;
    // Window 9 covers the middle of the ledge, columns 67 to 133 or so, without changing the
    // geometry. The sync closes the columns but leaves the snow, and puts the garland's due time
    // later.
    f.show({win(9, 300, 200, 200, 300), win(4, 100, 300, 600, 300)});
    EXPECT_GT(s->h[static_cast<size_t>(s->n / 2)], 0);
    EXPECT_EQ(f.debris(), 0) << "same geometry: nothing shed at once";
    EXPECT_GT(s->garlandDue, dueBefore);
    EXPECT_EQ(s->geomSig, QStringLiteral("100,300,600,false"));
}

TEST(Sync, AFullScreenWindowOnAndOffLeavesThePilesBehindIt) {
    SyncFixture f({1200, 900});
    f.show({win(4, 100, 300, 600, 300), win(5, 750, 400, 300, 200)});
    f.sc().debugFill();
    // Looks the ledge up afresh on each call instead of holding a pointer, as syncs happen between
    // the calls. The ledge must exist, which is why the assertion after the last frames comes
    // before the sums.
    auto total = [&](uint32_t id) {
        double sum = 0;
        for (double v : f.ledge(id)->h) sum += v;
        return sum;
    };
    const double before = total(4);
    // Window 5 full screen for two seconds, in front of 4.
    f.sim.source.state.fullScreen = {QRectF(0, 0, 1200, 900)};
    f.sim.setWindows({win(5, 0, 0, 1200, 900), win(4, 100, 300, 600, 300)});
    f.sim.tracker.wake();
    for (int i = 0; i < 120; ++i) f.sim.step();
    f.sim.source.state.fullScreen.clear();
    f.show({win(4, 100, 300, 600, 300), win(5, 750, 400, 300, 200)});
    for (int i = 0; i < 60; ++i) f.sim.step();
    ASSERT_TRUE(f.ledge(4) && f.ledge(5));
    // Smoothing evens the heights out, the snow stays.
    EXPECT_GT(total(4), 0.95 * before);
    EXPECT_GT(maxOf(f.ledge(5)->h), 0) << "back where it was, with its snow";
    // No debris at all shows that neither the change to full screen nor the way back shed any
    // snow.
    EXPECT_EQ(f.debris(), 0);
}

// What a window come in front covers is not drawn over it from the next frame on:
// the covered columns leave the pile's outline and the garland goes, while the snow
// waits to be shed. A window going away again uncovers without hiding anything.
TEST(Sync, ACoveringWindowHidesThePileAndGarlandBehindItAtOnce) {
    SyncFixture f({1200, 900});
    f.show({win(4, 100, 300, 600, 300)});
    Surface* s = f.ledge(4);
    f.sc().debugFill();
    // Set by hand, since this scene has garlands switched off and would not show one.
    s->lights.hidden = false; // a garland hangs along the whole edge
    // Outline points are relative to the ledge, with y counted upwards from its line. Window 9
    // will cover screen x 300 to 500, which is 200 to 400 here, so 300 lies behind it and 60 stays
    // open.
    ASSERT_TRUE(pileOutline(*s).contains(QPointF(300, 1)));
    f.show({win(9, 300, 200, 200, 300), win(4, 100, 300, 600, 300)});
    EXPECT_FALSE(pileOutline(*s).contains(QPointF(300, 1))) << "covered snow still drawn";
    EXPECT_TRUE(pileOutline(*s).contains(QPointF(60, 1))) << "the open part is drawn";
    EXPECT_TRUE(s->lights.hidden);
    EXPECT_GT(s->h[static_cast<size_t>(s->n / 2)], 0) << "kept until shed";

    s->lights.hidden = false; // the garland drawn for the covered edge
    f.show({win(4, 100, 300, 600, 300)});
    EXPECT_FALSE(s->lights.hidden);
}

TEST(Sync, UnchangedSignatureLeavesGarlandFieldsAlone) {
    SyncFixture f({1200, 900});
    f.show({win(4, 100, 300, 600, 300), win(5, 800, 400, 300, 300)});
    f.sim.run(10); // the new ledge's fade-out ends
    Surface* s = f.ledge(4);
    // 42 and 0.7 are marks the scene would not produce here; finding them again shows that the
    // sync left this ledge's garland alone.
    s->garlandDue = 42;
    s->lights.alpha = 0.7;
    // Only the other window moves.
    f.show({win(4, 100, 300, 600, 300), win(5, 820, 400, 300, 300)});
    EXPECT_EQ(s->garlandDue, 42);
    EXPECT_EQ(s->lights.alpha, 0.7);
    EXPECT_FALSE(s->lights.hasActions());
}

TEST(Sync, GeometryChangeFadesTheGarlandOut) {
    SyncFixture f({1200, 900});
    f.show({win(4, 100, 300, 600, 300)});
    Surface* s = f.ledge(4);
    f.show({win(4, 150, 300, 600, 300)});
    EXPECT_TRUE(s->lights.hasActions());
    // The new garland waits 0.35 s after the change, so a window being dragged does not get one at
    // each place it passes.
    EXPECT_NEAR(s->garlandDue, f.sc().nowT + 0.35, 1e-9);
}

TEST(Sync, ClosingDropsTheLedgeWithItsSprites) {
    SyncFixture f({1200, 900});
    f.show({win(4, 100, 300, 600, 300)});
    f.sc().debugFill();
    // An empty list drops the ledge, and s would dangle if it were kept; its snow is first turned
    // into debris, and its pile and garland nodes leave their layers.
    f.show({});
    EXPECT_EQ(f.ledge(4), nullptr);
    EXPECT_GT(f.debris(), 0);
    ASSERT_EQ(f.sc().surfaces.size(), 1u);
    EXPECT_EQ(f.sc().pileLayer.children().size(), 1u) << "only the drift's pile is left";
    EXPECT_TRUE(f.sc().garlandLayer.children().empty());
}

TEST(Sync, SmallWindowsCoverButGetNoLedge) {
    SyncFixture f({1200, 900});
    // At 100 × 100 the front window is too small for a ledge of its own, yet it spans the line at
    // y 300 and splits the ledge behind it into two runs.
    f.show({win(9, 300, 250, 100, 100), win(4, 100, 300, 600, 300)});
    EXPECT_EQ(f.ledge(9), nullptr);
    ASSERT_TRUE(f.ledge(4));
    EXPECT_EQ(f.ledge(4)->garlandRuns.size(), 2u);
}

TEST(Sync, OddWindowListsKeepTheInvariants) {
    SyncFixture f({1200, 900});
    // The list holds a repeated number, the drift's own key 0, a width of 2e12, a place far off
    // the screen, and zero and negative widths. No number may end up with two ledges, and the
    // drift must keep its key and its place at the end.
    f.show({win(4, 100, 300, 600, 300), win(4, 500, 500, 300, 300), win(0, 50, 400, 500, 200),
            win(6, -1e12, 300, 2e12, 300), win(7, 1e9, 1e9, 500, 500), win(8, 10, 400, 0, 300),
            win(11, 10, 400, -300, 300)});
    SnowScene& sc = f.sc();
    ASSERT_EQ(sc.surfaces.size(), sc.surfById.size());
    EXPECT_EQ(sc.surfaces.back()->key, 0u);
    EXPECT_TRUE(sc.surfaces.back()->walled) << "window number 0 cannot take the drift's place";
    ASSERT_TRUE(f.ledge(4));
    EXPECT_EQ(f.ledge(4)->x0, 100) << "the front-most of two windows with one number wins";
    EXPECT_EQ(f.ledge(6), nullptr) << "absurdly wide";
}

TEST(Sync, ShedDebrisFollowsTheAmountOfSnow) {
    struct Case {
        double height;
        double minShare, maxShare;
        bool cleared;
    };
    // A chance of about 0.22 per point fits these shares: a height of 1 sheds a flake from roughly
    // a fifth of the columns, and 5 from all of them. Clearing does not depend on that draw: from
    // 0.02 up a column is emptied even if it gives no flake.
    for (const Case c : {Case{0.019, 0, 0, false}, Case{0.02, 0, 0.02, true},
                         Case{1, 0.19, 0.25, true}, Case{5, 1, 1, true}}) {
        SyncFixture f({1200, 900});
        f.show({win(4, 0, 300, 1200, 300)});
        Surface* s = f.ledge(4);
        // Writes the heights past the rounded capacities, so that all 400 columns shed with the
        // same chance.
        std::fill(s->h.begin(), s->h.end(), c.height);
        f.sc().shed(*s, 0);
        const double share = f.debris() / static_cast<double>(s->n);
        EXPECT_GE(share, c.minShare) << c.height;
        EXPECT_LE(share, c.maxShare) << c.height;
        EXPECT_EQ(s->h[7], c.cleared ? 0 : c.height) << c.height;
    }
}

TEST(Sync, ShedRangesAndTheDebrisCap) {
    SyncFixture f({1200, 900});
    f.show({win(4, 0, 300, 1200, 300)});
    Surface* s = f.ledge(4);
    std::fill(s->h.begin(), s->h.end(), 5.0);
    // The range is half-open: columns 10 and 11 are shed, 12 keeps its snow.
    f.sc().shed(*s, 10, 12);
    EXPECT_EQ(f.debris(), 2);
    EXPECT_EQ(s->h[9], 5);
    EXPECT_EQ(s->h[12], 5);
    f.sc().shed(*s, s->n + 5);
    EXPECT_EQ(f.debris(), 2) << "a start past the end does nothing";

    // Fills the scene with flakes up to the debris cap before shaking, so that the piles have to
    // be cleared without adding any.
    for (int i = 0; i < 1600; ++i) f.sc().addDebris(10, 10);
    const size_t before = f.sc().flakes.size();
    f.sc().shakeAll();
    EXPECT_EQ(f.sc().flakes.size(), before) << "no debris at 1600 flakes";
    EXPECT_EQ(maxOf(s->h), 0) << "but the piles are cleared";
}

TEST(Sync, ShakeWithoutLedgesOnlyRedraws) {
    Scenario sim({1200, 900}, 1, 1, 0, quietSettings);
    // No frame has run yet, so there are no ledges to shed; the call must cope with that and draws
    // no pile by itself.
    sim.scene->shakeAll();
    EXPECT_TRUE(sim.scene->flakes.empty());
    EXPECT_EQ(sim.scene->pileDraws, 0);
}

TEST(Sync, DriftFollowsTheScreenKeepingItsHeights) {
    SyncFixture f({1200, 900});
    f.show({});
    Surface* drift = f.ledge(0);
    ASSERT_EQ(drift->n, 400);
    f.sc().debugFill();
    const double first = drift->h[0];
    f.sc().setSize({2400, 900});
    f.sim.step();
    EXPECT_EQ(drift->n, 500); // 2400 / (3 × 1.6)
    EXPECT_EQ(drift->x1, 2400);
    // Growing from 400 to 500 columns resamples the heights, and the first new column takes the
    // first old one.
    EXPECT_EQ(drift->h[0], first);
}

// A bottom panel's inset lifts the drift onto the panel's top edge, carrying its snow;
// without one the drift lies on the screen's bottom.
TEST(Sync, DriftLiesOnTheBottomInset) {
    SyncFixture f({1200, 900});
    f.show({});
    Surface* drift = f.ledge(0);
    EXPECT_EQ(drift->y, 900);
    f.sc().debugFill();
    const double first = drift->h[0];
    f.sc().bottomInset = 40;
    // The inset is a plain field, so the scene has to be told to sync again.
    f.sc().trackerGen = -1;
    f.sim.step();
    EXPECT_EQ(drift->y, 860);
    EXPECT_EQ(drift->h[0], first);
    // The node's y counts upwards from the screen's bottom: 39 puts it one point below the ledge
    // line, which is 40 above the bottom.
    EXPECT_EQ(drift->node.position.y(), 900 - 861) << "its pile drawn at the new edge";
    f.sc().bottomInset = 2000; // absurd: no more than half the screen
    f.sc().trackerGen = -1;
    f.sim.step();
    EXPECT_EQ(drift->y, 450);
}

namespace {

// A dock standing on the bottom edge of a 1200 × 900 screen, centred, as xfce4-panel's
// launcher dock stands.
const QRectF dock(450, 851, 300, 49);

// Finds the first ledge made from a dock, or null. Docks are looked up by this flag because their
// keys are chosen by the scene.
Surface* dockLedge(SnowScene& sc) {
    for (Surface* s : sc.surfaces)
        if (s->dock) return s;
    return nullptr;
}

// Replaces the whole list of docks, so an empty one hides them all, and runs the one frame that
// syncs it.
void showDocks(SyncFixture& f, std::vector<QRectF> docks) {
    f.sc().dockLedges = std::move(docks);
    f.sc().trackerGen = -1;
    f.sim.step();
}

// Steps until the docks have stood still long enough to gather snow.
void settle(SyncFixture& f) { f.sim.run(int(SnowScene::dockSettle * f.sim.fps) + 2); }

} // namespace

// The drift lies on the screen's bottom edge on both sides of the dock, none under it;
// the dock's top is a ledge of its own, open once it has stood still a moment.
TEST(Sync, ADockOnTheBottomEdgeIsALedgeBesideTheDrift) {
    SyncFixture f({1200, 900});
    f.show({});
    showDocks(f, {dock});
    Surface* drift = f.ledge(0);
    ASSERT_TRUE(drift);
    EXPECT_EQ(drift->y, 900);
    for (int64_t c = 0; c < drift->n; ++c) {
        const double centre = (double(c) + 0.5) * drift->cw;
        SCOPED_TRACE(centre);
        // A column is closed when its centre lies under the dock. With columns of 3, the one
        // centred at 448.5 is open and the next, at 451.5, is closed.
        EXPECT_EQ(drift->cap[size_t(c)] > 0, centre < dock.left() || centre > dock.right());
    }
    Surface* s = dockLedge(f.sc());
    ASSERT_TRUE(s);
    EXPECT_EQ(f.sc().surfaces.size(), 2u);
    EXPECT_EQ(f.sc().surfaces.back(), drift);
    EXPECT_EQ(s->x0, 450);
    EXPECT_EQ(s->x1, 750);
    EXPECT_EQ(s->y, 851);
    EXPECT_EQ(maxOf(s->cap), 0) << "just come: it may be sliding out of hiding";
    settle(f);
    EXPECT_GT(maxOf(s->cap), 15) << "standing still, it gathers a cap as a window's top does";
    EXPECT_EQ(s->cap.front(), 0) << "its ends round off";
    EXPECT_TRUE(s->lights.parent() == nullptr) << "no garland on a dock";

    // Flakes falling onto it stay there.
    f.sim.settings.setPileBottom(true);
    // Drops forty flakes from just above the dock's top at 851, spread over x 500 to 695, clear of
    // its rounded ends. The drift could take snow too, now that piling at the bottom is on.
    for (int i = 0; i < 40; ++i) stillFlake(f.sc(), 500 + 5 * i, 845, 0.9).grace = 0;
    f.sim.run(30);
    EXPECT_GT(maxOf(s->h), 0);
    double onDrift = 0;
    for (int64_t c = 0; c < drift->n; ++c) onDrift = std::max(onDrift, drift->h[size_t(c)]);
    EXPECT_EQ(onDrift, 0) << "none passed on to the drift behind the dock";
}

TEST(Sync, ADocksCapFallsOffWhenItHidesOrMoves) {
    SyncFixture f({1200, 900});
    f.show({});
    showDocks(f, {dock});
    settle(f);
    Surface* s = dockLedge(f.sc());
    ASSERT_TRUE(s);
    // The key is copied because the ledge is destroyed further down, after which s must not be
    // used.
    const uint32_t key = s->key;
    f.sc().debugFill();
    ASSERT_GT(maxOf(s->h), 15);

    // Sliding down into hiding: the same ledge, shed, and closed while it moves.
    showDocks(f, {QRectF(450, 871, 300, 29)});
    ASSERT_EQ(dockLedge(f.sc()), s);
    EXPECT_EQ(maxOf(s->h), 0);
    EXPECT_EQ(maxOf(s->cap), 0);
    EXPECT_GT(f.debris(), 20);
    EXPECT_EQ(s->y, 871);

    // Back up and still: a cap again; then hidden: the ledge goes with its snow.
    showDocks(f, {dock});
    // Filling goes by capacity, and a dock has none until it has settled, so the order of these
    // two calls matters.
    settle(f);
    f.sc().debugFill();
    const int before = f.debris();
    showDocks(f, {});
    EXPECT_EQ(dockLedge(f.sc()), nullptr);
    EXPECT_EQ(f.ledge(key), nullptr);
    EXPECT_GT(f.debris(), before);
    Surface* drift = f.ledge(0);
    EXPECT_GT(maxOf(drift->cap), 0);
    // The middle column, at x 600, was closed under the dock and must have its full capacity back.
    EXPECT_EQ(drift->cap[size_t(drift->n / 2)], drift->maxH * drift->wave(drift->n / 2))
        << "the drift lies across where the dock stood";

    // Moved sideways (a launcher added, the dock wider): another ledge, the old one shed.
    showDocks(f, {dock});
    settle(f);
    f.sc().debugFill();
    const int beforeWider = f.debris();
    // A different left edge and width make this another ledge with another key, so the old one is
    // dropped and its snow falls.
    showDocks(f, {QRectF(425, 851, 350, 49)});
    ASSERT_TRUE(dockLedge(f.sc()));
    EXPECT_NE(dockLedge(f.sc())->key, key);
    EXPECT_EQ(f.ledge(key), nullptr);
    EXPECT_GT(f.debris(), beforeWider);
}

TEST(Sync, ADocksCapFollowsTheBottomsSettingAndNoGarlandHangsOnIt) {
    Scenario sim({1200, 900}, 1, 1, 0, [](Settings& s) {
        quietSettings(s);
        s.setEnabled(true);
        s.setRate(0);
        s.setGarlands(true);
        s.setPileWindows(true);
        s.setPileBottom(true);
    });
    RecordingPlacer placer;
    sim.scene->setGarlandPlacer(&placer);
    syncWindows(sim, {ScriptedWindowSource::window(4, 100, 300, 600, 300)});
    sim.scene->dockLedges = {dock};
    sim.scene->trackerGen = -1;
    // Runs past the settling time, with 30 more frames in which a garland for the dock would have
    // been placed if one were due.
    sim.run(int(SnowScene::dockSettle * sim.fps) + 30);
    Surface* s = dockLedge(*sim.scene);
    ASSERT_TRUE(s);
    // The window's garland is placed exactly once over all these frames, which also shows that the
    // placer was in use while the dock was passed over.
    EXPECT_EQ(std::count(placer.keys.begin(), placer.keys.end(), 4u), 1);
    EXPECT_EQ(std::count(placer.keys.begin(), placer.keys.end(), s->key), 0);
    sim.scene->debugFill();
    Surface* window = sim.scene->surfById.at(4).get();
    // Piles on windows off: the windows' snow melts, the dock keeps its cap.
    sim.settings.setPileWindows(false);
    // 200 frames are about 3.3 s. Melting to 0.85 every 0.05 s takes 20 points below 0.001 in that
    // time, and such thin remains are set to 0.
    sim.run(200);
    EXPECT_EQ(maxOf(window->h), 0);
    EXPECT_GT(maxOf(s->h), 10);
    // The dock's snow belongs to the bottom setting, so it melts only now.
    sim.settings.setPileBottom(false);
    sim.run(200);
    EXPECT_EQ(maxOf(s->h), 0);
}
