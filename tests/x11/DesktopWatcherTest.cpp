// Virtual-desktop switches and compositing managers coming, going and taking over reach the program
// as soon as the X server announces them.
#include "harness/Desktop.h"
#include "x11/DesktopWatcher.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace snihoviia {
namespace {

// Each case connects counters or a list to a watcher's signals, then changes the desktop from
// outside with tools such as wmctrl and waits for the effect. The waits run Qt's event loop, so
// signals can arrive meanwhile; they rely on the application object that main() creates first.
// Set-up steps use ASSERT, as later checks mean nothing without them.
TEST(DesktopWatcher, SwitchingTheDesktopIsNoticedAndOtherRootChangesAreNot) {
    test::Desktop desk;
    ASSERT_TRUE(desk.ready());
    // Done before the watcher exists: it makes desktops 0 to 2, so the later switch to 1 has
    // somewhere to go.
    ASSERT_EQ(desk.run({"wmctrl", "-n", "3"}), 0);
    DesktopWatcher watcher(desk.display().c_str());
    ASSERT_TRUE(watcher.isConnected());
    int changes = 0;
    QObject::connect(&watcher, &DesktopWatcher::desktopChanged, [&] { ++changes; });

    // This changes a root property too, but not the current desktop. A missing signal can't be
    // waited for, so a fixed 300 ms gives a wrong one time to show up.
    ASSERT_EQ(desk.run({"xsetroot", "-name", "not a desktop switch"}), 0);
    QTest::qWait(300);
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(desk.run({"wmctrl", "-s", "1"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 1; }, 15000));
    // One switch may signal more than once, so the way back is measured from the count reached
    // here, not from 1.
    const int after = changes;
    ASSERT_EQ(desk.run({"wmctrl", "-s", "0"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes > after; }, 15000));
}

TEST(DesktopWatcher, ACompositorStartingAndEndingIsNoticedAndEachTakingOver) {
    test::Desktop::Options options;
    // Starting without a compositor makes the first start below a takeover that the watcher sees.
    options.compositor = false;
    test::Desktop desk(options);
    ASSERT_TRUE(desk.ready());
    DesktopWatcher watcher(desk.display().c_str());
    ASSERT_TRUE(watcher.watchesCompositor());
    int changes = 0, takeOvers = 0;
    QObject::connect(&watcher, &DesktopWatcher::compositorChanged, [&] { ++changes; });
    QObject::connect(&watcher, &DesktopWatcher::compositorTookOver, [&] { ++takeOvers; });
    ASSERT_TRUE(desk.startCompositor());
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 1 && takeOvers == 1; }, 15000)) << takeOvers;
    const int after = changes;
    desk.stopCompositor();
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes > after; }, 15000));
    // The count is a running total: 1 after the first start, still 1 after the stop, 2 after the
    // second start.
    EXPECT_EQ(takeOvers, 1) << "one leaving takes nothing over";
    ASSERT_TRUE(desk.startCompositor());
    EXPECT_TRUE(QTest::qWaitFor([&] { return takeOvers == 2; }, 15000)) << takeOvers;
}

TEST(DesktopWatcher, AManagerReplacingAnotherIsNoticedUntilItAnnouncesItself) {
    test::Desktop desk;
    ASSERT_TRUE(desk.ready());
    DesktopWatcher watcher(desk.display().c_str());
    std::vector<std::string> said;
    QObject::connect(&watcher, &DesktopWatcher::managerChanging, [&] { said.push_back("changing"); });
    QObject::connect(&watcher, &DesktopWatcher::managerSettled, [&] { said.push_back("settled"); });
    // Nothing of the kind while the running manager only works.
    ASSERT_EQ(desk.run({"wmctrl", "-n", "2"}), 0);
    QTest::qWait(300);
    EXPECT_TRUE(said.empty());
    desk.spawn({"openbox", "--replace"}, {}, "openbox-again.log");
    EXPECT_TRUE(QTest::qWaitFor([&] { return said.size() >= 2; }, 10000));
    // Order and number both matter: a repeated "changing" fails here even though the wait above
    // ended.
    EXPECT_EQ(said, (std::vector<std::string>{"changing", "settled"}));
}

TEST(DesktopWatcher, WithoutADisplayItDoesNothing) {
    DesktopWatcher watcher(":65000");
    EXPECT_FALSE(watcher.isConnected());
}

} // namespace
} // namespace snihoviia

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
