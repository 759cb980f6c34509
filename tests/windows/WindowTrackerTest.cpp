/*
 * Drives a WindowTracker with scripted window lists and hand-picked times, to pin down when it
 * reads its source, which windows it keeps and what it counts as a change. A test sets the
 * source's list, button, clock or desktop state, calls poll() with a time of its own and then
 * compares reads(), generation(), hotUntil() and the kept windows. The first poll that finds a
 * window already counts as a change, since the tracker starts with an empty list. Poll times run
 * forward within a test, because each poll is measured against the last read. The source's clock
 * is a separate matter: wake() goes by it, not by the time given to poll().
 */
#include "harness/Windows.h"
#include "windows/WindowTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace snihoviia {
namespace {

using test::win;

// Passed to the tracker as the program's own process. Rows that expect a surface rely on win()
// giving its windows some other owner.
constexpr int32_t ownPid = 777;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The source is declared first because the tracker takes its address: it is built before the
// tracker and destroyed after it. Googletest makes a new fixture for every test, so counts and hot
// time start afresh.
struct TrackerTest : ::testing::Test {
    ScriptedWindowSource source;
    WindowTracker tracker{&source, ownPid};
};

// ---- Rate limits -----------------------------------------------------------------
// Times are chosen exactly representable (multiples of 1/32 s), so that a gap of
// "0.0625 s" is that gap and not a hair less.

struct Poll {
    double now;
    bool button;
    // The running total after this poll, not whether this poll read: a number equal to the row
    // before means the poll was turned away.
    int64_t readsAfter;
};

struct RateCase {
    const char* name;
    std::vector<Poll> polls;
};

// Googletest finds this by argument type and prints the row's name on failure instead of the
// struct's bytes.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one from TrackerTest.
struct TrackerRates : TrackerTest, ::testing::WithParamInterface<RateCase> {};

TEST_P(TrackerRates, ReadsOnlyWhenTheIntervalHasPassed) {
    // A list that never changes: no accepted change heats the tracker.
    for (const Poll& p : GetParam().polls) {
        source.button = p.button;
        tracker.poll(p.now);
        EXPECT_EQ(tracker.reads(), p.readsAfter) << "poll at " << p.now;
        // The source's own count must agree, so a poll that is turned away never reaches the
        // source and costs no listing of windows.
        EXPECT_EQ(source.readCount, p.readsAfter) << "poll at " << p.now;
    }
    EXPECT_EQ(tracker.generation(), 0);
}

// Calm polls need 0.4 s since the last read, hot ones 0.05 s, and the first poll is measured from
// 0. In the last row the button seen at 1.375 keeps the tracker hot until 1.875: 1.625 still reads
// after a gap of 0.25, while 1.90625 is calm again and its gap of 0.28125 is too short.
INSTANTIATE_TEST_SUITE_P(
    Table, TrackerRates,
    ::testing::Values(
        RateCase{"first_poll_at_0_4_reads", {{0.4, false, 1}}},
        RateCase{"first_poll_before_0_4_waits", {{0.25, false, 0}, {0.375, false, 0}, {0.4, false, 1}}},
        RateCase{"calm_polls_0_3_apart_skip", {{1.0, false, 1}, {1.3, false, 1}, {1.5, false, 2}}},
        RateCase{"calm_reads_at_most_every_0_4",
                 {{1.0, false, 1}, {1.125, false, 1}, {1.375, false, 1}, {1.4375, false, 2}}},
        RateCase{"held_button_reads_every_0_0625",
                 {{1.0, true, 1}, {1.0625, true, 2}, {1.125, true, 3}, {1.1875, true, 4}}},
        RateCase{"held_button_still_needs_0_05",
                 {{1.0, true, 1}, {1.03125, true, 1}, {1.0625, true, 2}}},
        // The poll at 1.03125 is turned away, but it saw the button: 1.0625 is fast.
        RateCase{"turned_away_poll_still_heats",
                 {{1.0, false, 1}, {1.03125, true, 1}, {1.0625, false, 2}}},
        // Button seen at 1.0: hot until 1.5, slow again from 1.5 on.
        RateCase{"fast_until_0_5_after_the_button",
                 {{1.0, true, 1},
                  {1.0625, false, 2},
                  {1.4375, false, 3},
                  {1.5, false, 3},
                  {1.75, false, 3},
                  {1.84375, false, 4}}},
        // Hot time runs from the last poll that saw the button, not the first.
        RateCase{"held_button_extends_hot_time",
                 {{1.0, true, 1}, {1.375, true, 2}, {1.625, false, 3}, {1.90625, false, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackerTest, AcceptedChangeKeepsTheFastRateFor0_6s) {
    source.list = std::vector{win(1, 0, 100, 400, 300)};
    tracker.poll(1.0);
    ASSERT_EQ(tracker.generation(), 1);
    // 1.0 + 0.6: the change is timed from the poll that found it.
    EXPECT_DOUBLE_EQ(tracker.hotUntil(), 1.6);
    tracker.poll(1.0625); // same list: read at the fast rate, no extension
    EXPECT_EQ(tracker.reads(), 2);
    EXPECT_DOUBLE_EQ(tracker.hotUntil(), 1.6);
    tracker.poll(1.375);
    tracker.poll(1.5625);
    EXPECT_EQ(tracker.reads(), 4);
    // 0.0625 s after the read at 1.5625, which would do while hot.
    tracker.poll(1.625); // 1.6 passed: back to 0.4 s
    EXPECT_EQ(tracker.reads(), 4);
    // 0.40625 s after the read at 1.5625, so the calm interval has passed too.
    tracker.poll(1.96875);
    EXPECT_EQ(tracker.reads(), 5);
}

TEST_F(TrackerTest, ChangeExtendsButNeverShortensTheHotTime) {
    source.button = true;
    tracker.poll(1.0); // hot until 1.5 by the button
    source.button = false;
    source.clock = 2.0;
    tracker.wake(); // hot until 2.8
    source.list = std::vector{win(1, 0, 100, 400, 300)};
    // This change alone would reach 2.0625 + 0.6 = 2.6625, short of the 2.8 already set, so the
    // later end stands.
    tracker.poll(2.0625);
    EXPECT_EQ(tracker.generation(), 1);
    EXPECT_DOUBLE_EQ(tracker.hotUntil(), 2.8) << "a change 0.6 s before 2.8 must not shorten it";
    source.list = std::vector{win(1, 10, 100, 400, 300)};
    // Now 2.5 + 0.6 = 3.1 lies beyond 2.8, and the change moves the end.
    tracker.poll(2.5);
    EXPECT_EQ(tracker.generation(), 2);
    EXPECT_DOUBLE_EQ(tracker.hotUntil(), 3.1);
}

TEST_F(TrackerTest, WakeIsAPlainAssignmentFromTheSourceClock) {
    source.button = true;
    tracker.poll(9.5); // hot until 10
    ASSERT_DOUBLE_EQ(tracker.hotUntil(), 10.0);
    // The clock is set back behind the poll on purpose: 3.0 + 0.8 = 3.8 is earlier than 10, which
    // tells an assignment from taking the later of the two.
    source.clock = 3.0;
    tracker.wake();
    EXPECT_DOUBLE_EQ(tracker.hotUntil(), 3.8) << "wake() assigns, even when that is earlier";
}

TEST_F(TrackerTest, WakeMakesTheNext0_8sFast) {
    tracker.poll(1.0);
    source.clock = 1.0;
    tracker.wake();
    tracker.poll(1.0625);
    // 0.3125 s after the last read: too soon for a calm tracker, so this read shows that wake()
    // made it hot.
    tracker.poll(1.375);
    tracker.poll(1.75);
    EXPECT_EQ(tracker.reads(), 4);
    tracker.poll(1.8125); // 1.8 passed: 0.0625 is too soon again
    EXPECT_EQ(tracker.reads(), 4);
}

// A raise told by the window source is read at the next frame, not up to a fast
// interval later; a burst of told changes still reads once per poll.
TEST_F(TrackerTest, WakeReadsAtTheNextPollHoweverRecentTheLastRead) {
    tracker.poll(1.0);
    source.clock = 1.01;
    tracker.wake();
    source.list = std::vector{win(1, 0, 100, 400, 300)};
    // Only 0.016 s after the first read, below even the fast interval: wake() lifts the limit for
    // one poll.
    tracker.poll(1.016);
    EXPECT_EQ(tracker.reads(), 2);
    EXPECT_EQ(tracker.generation(), 1);
    tracker.poll(1.032); // not told again: the fast interval holds
    EXPECT_EQ(tracker.reads(), 2);
    // Two calls before one poll leave a single read owing: 1.048 takes it, and 1.05 falls under
    // the fast interval again.
    tracker.wake();
    tracker.wake();
    tracker.poll(1.048);
    tracker.poll(1.05);
    EXPECT_EQ(tracker.reads(), 3);
}

// A null source is allowed: polls still keep their rate limit and counts, but no list ever
// arrives, so there is nothing to accept as a change.
TEST(TrackerWithoutSource, CountsReadsAndChangesNothing) {
    WindowTracker tracker(nullptr, ownPid);
    tracker.poll(1.0);
    tracker.poll(2.0);
    EXPECT_EQ(tracker.reads(), 2);
    EXPECT_EQ(tracker.lastPoll(), 2.0);
    EXPECT_TRUE(tracker.windows().empty());
    EXPECT_EQ(tracker.generation(), 0);
    // With no source to give the time, wake() goes by the real clock. Readings before and after
    // the call bracket the result, so the test needs no tolerance.
    const double before = monotonicNow();
    tracker.wake();
    EXPECT_GE(tracker.hotUntil(), before + 0.8);
    EXPECT_LE(tracker.hotUntil(), monotonicNow() + 0.8);
}

// ---- Filtering -------------------------------------------------------------------

struct FilterCase {
    const char* name;
    RawWindow raw;
    // Whether the window survives the filter at all. When false, the surface field is not looked
    // at.
    bool listed;
    // Whether the window may carry snow; a listed window that may not still hides what lies behind
    // it.
    bool surface;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// Takes the window by value, so a row can alter one field and leave the shared original as it was.
RawWindow with(RawWindow r, auto change) {
    change(r);
    return r;
}

struct TrackerFilter : TrackerTest, ::testing::WithParamInterface<FilterCase> {};

TEST_P(TrackerFilter, KeepsOnlyWindowsThatCanCarryOrHideSnow) {
    const FilterCase& c = GetParam();
    source.list = std::vector{c.raw};
    tracker.poll(1.0);
    // Makes sure the poll did read; otherwise an empty list below could come from the rate limit
    // rather than the filter.
    ASSERT_EQ(tracker.reads(), 1);
    if (!c.listed) {
        EXPECT_TRUE(tracker.windows().empty());
        EXPECT_EQ(tracker.generation(), 0);
        return;
    }
    ASSERT_EQ(tracker.windows().size(), 1u);
    const WinInfo& w = tracker.windows()[0];
    // Number and bounds can be dereferenced here because rows that lack either one expect not to
    // be listed and have returned above.
    EXPECT_EQ(w.id, *c.raw.number);
    EXPECT_EQ(w.frame, *c.raw.bounds);
    EXPECT_EQ(w.isSurface, c.surface);
    EXPECT_EQ(tracker.generation(), 1);
}

// Well over both size limits, so a row made from it is decided by the one field it changes.
const RawWindow big = win(5, 100, 200, 800, 600);

// The limits themselves pass: alpha 0.1, 20 × 20 to be listed, 160 × 80 to be a surface, and both
// sides must reach them. A missing alpha counts as visible, whereas a missing layer, owner, number
// or bounds drops the entry. Position does not matter as long as it is finite.
INSTANTIATE_TEST_SUITE_P(
    Table, TrackerFilter,
    ::testing::Values(
        FilterCase{"plain_window", big, true, true},
        FilterCase{"layer_3", with(big, [](auto& r) { r.layer = 3; }), false, false},
        FilterCase{"layer_minus_1", with(big, [](auto& r) { r.layer = -1; }), false, false},
        FilterCase{"layer_missing", with(big, [](auto& r) { r.layer.reset(); }), false, false},
        // Our own dialogs hide the ledges behind them but get none.
        FilterCase{"own_process", with(big, [](auto& r) { r.ownerPid = ownPid; }), true, false},
        FilterCase{"owner_missing", with(big, [](auto& r) { r.ownerPid.reset(); }), false, false},
        FilterCase{"number_missing", with(big, [](auto& r) { r.number.reset(); }), false, false},
        FilterCase{"bounds_missing", with(big, [](auto& r) { r.bounds.reset(); }), false, false},
        FilterCase{"alpha_0_1", with(big, [](auto& r) { r.alpha = 0.1; }), true, true},
        FilterCase{"alpha_0_09", with(big, [](auto& r) { r.alpha = 0.09; }), false, false},
        FilterCase{"alpha_0", with(big, [](auto& r) { r.alpha = 0.0; }), false, false},
        FilterCase{"alpha_absent", with(big, [](auto& r) { r.alpha.reset(); }), true, true},
        FilterCase{"exactly_20x20", win(6, 0, 0, 20, 20), true, false},
        FilterCase{"19_5x300", win(6, 0, 0, 19.5, 300), false, false},
        FilterCase{"300x19_5", win(6, 0, 0, 300, 19.5), false, false},
        FilterCase{"exactly_160x80", win(6, 0, 0, 160, 80), true, true},
        FilterCase{"159x500", win(6, 0, 0, 159, 500), true, false},
        FilterCase{"500x79_9", win(6, 0, 0, 500, 79.9), true, false},
        FilterCase{"negative_width", win(6, 500, 0, -300, 300), false, false},
        FilterCase{"zero_size", win(6, 0, 0, 0, 0), false, false},
        FilterCase{"far_off_screen", win(6, -50000, 90000, 400, 300), true, true},
        FilterCase{"huge_but_finite", win(6, -1e300, -1e300, 1e308, 1e308), true, true},
        // Not rectangles one can place snow on; NaN would also never compare equal,
        // so the list would "change" on every read and the tracker stay hot for good.
        FilterCase{"nan_origin", win(6, nan, 0, 400, 300), false, false},
        FilterCase{"nan_height", win(6, 0, 0, 400, nan), false, false},
        FilterCase{"infinite_width", win(6, 0, 0, inf, 300), false, false},
        FilterCase{"minus_infinite_y", win(6, 0, -inf, 400, 300), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackerTest, KeepsTheSourceOrderAndSkipsEntriesInPlace) {
    // Windows 2 and 4 fall out by layer and alpha; 3 stays, too small for a surface, which leaves
    // 1, 3 and 5.
    source.list = std::vector{
        win(1, 0, 0, 400, 300), with(win(2, 0, 0, 400, 300), [](auto& r) { r.layer = 8; }),
        win(3, 10, 10, 30, 30), with(win(4, 0, 0, 400, 300), [](auto& r) { r.alpha = 0.0; }),
        win(5, 50, 50, 600, 500)};
    tracker.poll(1.0);
    ASSERT_EQ(tracker.windows().size(), 3u);
    EXPECT_EQ(tracker.windows()[0].id, 1u);
    EXPECT_EQ(tracker.windows()[1].id, 3u);
    EXPECT_FALSE(tracker.windows()[1].isSurface);
    EXPECT_EQ(tracker.windows()[2].id, 5u);
}

// ---- Equality --------------------------------------------------------------------

TEST_F(TrackerTest, RaisingAWindowIsAChange) {
    const RawWindow a = win(1, 0, 100, 400, 300);
    const RawWindow b = win(2, 200, 150, 400, 300);
    source.list = std::vector{a, b};
    tracker.poll(1.0);
    // The same two windows with equal frames: only their order differs, so the comparison has to
    // go position by position.
    source.list = std::vector{b, a};
    tracker.poll(2.0);
    EXPECT_EQ(tracker.generation(), 2);
    ASSERT_EQ(tracker.windows().size(), 2u);
    EXPECT_EQ(tracker.windows()[0].id, 2u);
    EXPECT_DOUBLE_EQ(tracker.hotUntil(), 2.6);
}

TEST_F(TrackerTest, AnyFrameValueCountsExactly) {
    source.list = std::vector{win(1, 0, 100, 400, 300)};
    tracker.poll(1.0);
    // A quarter of a unit in height is enough: frames are compared without rounding or tolerance.
    source.list = std::vector{win(1, 0, 100, 400, 300.25)};
    tracker.poll(2.0);
    EXPECT_EQ(tracker.generation(), 2);
    source.list = std::vector{win(9, 0, 100, 400, 300.25)}; // same place, other window
    tracker.poll(3.0);
    EXPECT_EQ(tracker.generation(), 3);
}

TEST_F(TrackerTest, SameListCountsTheReadOnly) {
    source.list = std::vector{win(1, 0, 100, 400, 300)};
    tracker.poll(1.0);
    const double hot = tracker.hotUntil();
    tracker.poll(2.0);
    EXPECT_EQ(tracker.reads(), 2);
    EXPECT_EQ(tracker.generation(), 1);
    // Compared exactly, since an unchanged list must leave the hot time untouched. Otherwise a
    // still desktop would be read at the fast rate for good.
    EXPECT_EQ(tracker.hotUntil(), hot);
    EXPECT_EQ(tracker.lastPoll(), 2.0);
}

TEST_F(TrackerTest, ChangesToFilteredWindowsAreNoChange) {
    const RawWindow a = win(1, 0, 100, 400, 300);
    source.list = std::vector{a};
    tracker.poll(1.0);
    RawWindow above = with(win(2, 0, 0, 400, 300), [](auto& r) { r.layer = 3; });
    // The comparison comes after the filter: the source now gives three entries and later two, but
    // what is kept is window 1 each time.
    source.list = std::vector{above, a, win(3, 0, 0, 10, 10)};
    tracker.poll(2.0);
    above.bounds = QRectF(50, 50, 400, 300);
    source.list = std::vector{a, above};
    tracker.poll(3.0);
    EXPECT_EQ(tracker.reads(), 3);
    EXPECT_EQ(tracker.generation(), 1);
}

// A panel appearing or a window going full screen moves snow as a window does.
TEST_F(TrackerTest, DesktopStateChangeIsAChangeOfTheList) {
    source.list = std::vector{win(1, 0, 100, 400, 300)};
    tracker.poll(1.0);
    ASSERT_EQ(tracker.generation(), 1);
    // The window list stays as it was, so the new generation can only come from the desktop state
    // read along with it.
    source.state.panels = {QRectF(0, 1040, 1920, 40)};
    tracker.poll(2.0);
    EXPECT_EQ(tracker.generation(), 2);
    ASSERT_EQ(tracker.desktop().panels.size(), 1u);
    EXPECT_EQ(tracker.desktop().panels[0], QRectF(0, 1040, 1920, 40));
    tracker.poll(3.0);
    EXPECT_EQ(tracker.generation(), 2) << "the same state read again is no change";
    source.state.fullScreen = {QRectF(0, 0, 1920, 1080)};
    tracker.poll(4.0);
    EXPECT_EQ(tracker.generation(), 3);
    EXPECT_EQ(tracker.windows().size(), 1u);
}

TEST_F(TrackerTest, FailedReadCountsAndMovesLastPollOnly) {
    source.list = std::vector{win(1, 0, 100, 400, 300)};
    tracker.poll(1.0);
    const double hot = tracker.hotUntil();
    // No list at all means the read failed, and the tracker keeps its old windows. An empty list,
    // as set further down, is a good read that says every window is gone.
    source.list.reset();
    tracker.poll(2.0);
    EXPECT_EQ(tracker.reads(), 2);
    EXPECT_EQ(tracker.lastPoll(), 2.0);
    EXPECT_EQ(tracker.generation(), 1);
    EXPECT_EQ(tracker.hotUntil(), hot);
    ASSERT_EQ(tracker.windows().size(), 1u);
    // The failed read still counts for the rate limit.
    source.list = std::vector<RawWindow>{};
    // 0.3 s after the failed read and past the hot time, which ended at 1.6, so the calm 0.4 s
    // applies. Measured from the last good read at 1.0, this poll would have read.
    tracker.poll(2.3);
    EXPECT_EQ(tracker.reads(), 2);
    tracker.poll(2.5);
    EXPECT_EQ(tracker.generation(), 2) << "every window closed is a change";
    EXPECT_TRUE(tracker.windows().empty());
}

} // namespace
} // namespace snihoviia
