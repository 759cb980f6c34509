// Sleep and session switches from D-Bus, on a private bus that stands in for both
// the system and the session bus, with a fake logind that owns its real name.
#include "main/SessionWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace snihoviia {

// Answers the one question the watcher asks logind.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    // The pid is ignored: whoever asks gets the path that `sessionPath` holds at that moment. It
    // has to stay a public slot, because the object is registered with its slots exported and
    // nothing else.
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(sessionPath); }

public:
    // Read by both the answer above and `sessionActive()`, so the session the watcher learns of
    // and the one that sends the signals are the same.
    QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_33");
};

namespace {

class SessionWatcherTest : public ::testing::Test {
protected:
    // The order matters: the address comes from the running daemon, and the name and object must
    // be there before `watch()` makes a watcher that asks for its session. A failed assertion here
    // skips the test body, but `TearDown()` still runs.
    void SetUp() override {
        // `--nofork` keeps the daemon our direct child, so `terminate()` and `kill()` reach it;
        // the address goes to standard output, which is read below.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus.waitForStarted(5000)) << "dbus-daemon";
        // Waits for a whole line, so the address is never read half written.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus.canReadLine(); }, 5000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        logind = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "logind"));
        ASSERT_TRUE(logind->isConnected());
        ASSERT_TRUE(logind->registerService(QStringLiteral("org.freedesktop.login1")));
        ASSERT_TRUE(logind->registerObject(QStringLiteral("/org/freedesktop/login1"), &fake,
                                           QDBusConnection::ExportAllSlots));
    }
    // Qt keeps connections by name for the whole process. Without dropping both names, the next
    // test would be handed a connection to this test's dead bus.
    void TearDown() override {
        for (const char* name : {"logind", "watcher"})
            QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
        bus.terminate();
        if (!bus.waitForFinished(3000)) bus.kill();
        bus.waitForFinished(3000);
    }
    // A true `send()` means queued, not received, so callers wait for the effect. The assertion
    // leaves only this helper; the test itself goes on.
    void emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createSignal(path, interface, name);
        m.setArguments(args);
        ASSERT_TRUE(logind->send(m));
    }
    void sessionActive(bool active) {
        emitSignal(fake.sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("PropertiesChanged"),
                   {QStringLiteral("org.freedesktop.login1.Session"),
                    QVariantMap{{QStringLiteral("Active"), active}}, QStringList()});
    }
    void screenSaver(const QString& iface, const QString& path, bool active) {
        emitSignal(path, iface, QStringLiteral("ActiveChanged"), {active});
    }
    std::unique_ptr<SessionWatcher> watch() {
        // One connection for both, so the signals arrive in the order they were sent.
        const QDBusConnection c = QDBusConnection::connectToBus(address, "watcher");
        return std::make_unique<SessionWatcher>(c, c);
    }

    QProcess bus;
    QString address;
    FakeLogind fake;
    std::unique_ptr<QDBusConnection> logind;
};

TEST_F(SessionWatcherTest, EverySourceHoldsItsOwnReasonUntilTheLastOneGoes) {
    auto w = watch();
    // The answer comes in through the event loop. Session signals sent earlier could come from a
    // path the watcher does not know yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->sessionPath().isEmpty(); }, 3000));
    EXPECT_EQ(w->sessionPath(), fake.sessionPath);
    int sleeps = 0, wakes = 0;
    QObject::connect(w.get(), &SessionWatcher::wentToSleep, [&] { ++sleeps; });
    QObject::connect(w.get(), &SessionWatcher::wokeUp, [&] { ++wakes; });

    emitSignal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
               QStringLiteral("PrepareForSleep"), {true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeps == 1; }, 3000));
    sessionActive(false); // already asleep: no second call
    screenSaver(QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"), true);
    // Three reasons hold by now: sleep, the inactive session and the screen saver. This and the
    // next line take two away, which leaves one.
    emitSignal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
               QStringLiteral("PrepareForSleep"), {false});
    sessionActive(true);
    // Nothing is expected to happen, so there is no condition to wait for; the fixed time lets all
    // four signals arrive.
    QTest::qWait(200);
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(wakes, 0) << "the screen saver still runs";
    screenSaver(QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wakes == 1; }, 3000));
    EXPECT_FALSE(w->asleep());

    screenSaver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeps == 2; }, 3000));
    // Another session's or another interface's changes are not ours.
    emitSignal(QStringLiteral("/org/freedesktop/login1/session/_99"),
               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
               {QStringLiteral("org.freedesktop.login1.Session"), QVariantMap{{QStringLiteral("Active"), false}},
                QStringList()});
    // This also proves the foreign signal above was ignored: had it counted as a reason, one would
    // remain, `wakes` would stay at 1 and the wait would run out.
    screenSaver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wakes == 2; }, 3000));
}

TEST(SessionWatcherNoBus, WithoutBusesItWatchesNothingAndSaysNothing) {
    // Neither name was ever connected, so both connections are closed ones, and construction has
    // to cope with that.
    SessionWatcher w{QDBusConnection(QStringLiteral("none-1")), QDBusConnection(QStringLiteral("none-2"))};
    EXPECT_TRUE(w.sessionPath().isEmpty());
    EXPECT_FALSE(w.asleep());
}

} // namespace
} // namespace snihoviia

#include "SessionWatcherTest.moc"
