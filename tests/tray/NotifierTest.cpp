// Desktop notifications on a private bus, with a notification service of the test's
// own that records what it is sent, answers late or never.
#include "tray/Notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace snihoviia {

// Plays both ends of the desktop notification protocol in one process: a Notifier on the client
// connection and this fake on the service connection, joined by a dbus-daemon the fixture starts.
// Notify records each call and either answers at once with the next id or, while stuck is set,
// parks the message until answer() replies to it. The tests emit the service's signals by hand and
// wait in the event loop for their effect, as the fake's slots and the callbacks run from there.
class FakeNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public slots:
    // The unnamed parameters, the id to replace and the icon, are not recorded.
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        calls.push_back({app, summary, body, actions, hints, timeout});
        if (stuck) {
            // Keeps the caller waiting until the test answers.
            setDelayedReply(true);
            // The message is kept because the reply must be made from it later; with a delayed
            // reply set, QtDBus does not send the 0 returned below.
            pending.push_back(message());
            return 0;
        }
        // Counted up before it is returned, so with lastId at 40 the first notice gets 41.
        return ++lastId;
    }
    void CloseNotification(uint id) { closed.push_back(id); }

public:
    // Replies to the parked calls in the order they came. It needs the connection the calls
    // arrived on, and draws ids from the same counter as Notify.
    void answer(QDBusConnection& bus) {
        for (const QDBusMessage& m : pending) bus.send(m.createReply(++lastId));
        // Emptied so that a test can wait for pending.size() == 1 a second time and know that a
        // new call has come.
        pending.clear();
    }

    struct Call {
        QString app, summary, body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    std::vector<Call> calls;
    std::vector<uint> closed;
    std::vector<QDBusMessage> pending;
    // Starts above zero so the tests can use 40 as an id this service has never given out.
    uint lastId = 40;
    // Set it before the call to be held back arrives; changing it does not release calls already
    // parked.
    bool stuck = false;
};

namespace {

// Gives each test a bus daemon of its own and a client connection to it. The service is left to
// startService(), so a test can also run with nobody to answer.
class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A bus that starts no services: the machine's own notification service must
        // not stand in for the test's.
        ASSERT_TRUE(config.open());
        config.write("<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>");
        // The daemon opens the file by name from another process, so nothing may stay behind in
        // this one's write buffer.
        config.flush();
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                  QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus.waitForStarted(5000)) << "dbus-daemon";
        // The daemon prints its address on standard output, as --print-address=1 asks; waiting for
        // a whole line keeps a half-written address from being used.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus.canReadLine(); }, 5000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "client"));
        ASSERT_TRUE(client->isConnected());
    }
    void TearDown() override {
        // QtDBus keeps connections by name. Left in place, the next test's connectToBus would get
        // this one back, tied to a daemon that is gone.
        for (const char* name : {"client", "service"}) QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
        bus.terminate();
        // Asks first and kills after three seconds; the last wait collects the killed process
        // before the QProcess is destroyed.
        if (!bus.waitForFinished(3000)) bus.kill();
        bus.waitForFinished(3000);
    }
    // Registers the name before the object, and both before any test sends a notice, so a call
    // never meets a half-set service as long as this runs first.
    void startService() {
        service = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "service"));
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(service->registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(service->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                            QDBusConnection::ExportAllSlots));
    }
    // Sends from the service connection, the one that owns the name, so the signal comes from the
    // same sender as the replies.
    void emitSignal(const QString& name, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"), name);
        m.setArguments(args);
        ASSERT_TRUE(service->send(m));
    }

    QTemporaryFile config;
    QProcess bus;
    QString address;
    std::unique_ptr<QDBusConnection> client, service;
    FakeNotifications fake;
};

TEST_F(NotifierTest, TheNoticeReachesTheServiceAndItsActionsCallBackUntilItCloses) {
    startService();
    Notifier notifier(*client);
    std::optional<std::pair<bool, uint32_t>> result;
    QStringList chosen;
    Notice notice{QStringLiteral("Сніг не видно"), QStringLiteral("Немає композитора"),
                  {{QStringLiteral("default"), QStringLiteral("Меню")},
                   {QStringLiteral("settings"), QStringLiteral("Налаштування")}},
                  [&](const QString& key) { chosen << key; }, 8000};
    notifier.notify(notice, [&](bool shown, uint32_t id) { result = {shown, id}; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_TRUE(result->first);
    EXPECT_EQ(result->second, 41u);
    // An ASSERT, since calls[0] is read next.
    ASSERT_EQ(fake.calls.size(), 1u);
    const auto& call = fake.calls[0];
    EXPECT_EQ(call.app, QStringLiteral("Сніговія"));
    EXPECT_EQ(call.summary, notice.summary);
    EXPECT_EQ(call.body, notice.body);
    // Each pair of key and label is flattened into one list, so two actions become four strings.
    EXPECT_EQ(call.actions, (QStringList{"default", "Меню", "settings", "Налаштування"}));
    EXPECT_EQ(call.hints.value("desktop-entry").toString(), QStringLiteral("ua.snihoviia.Snihoviia"));
    EXPECT_EQ(call.timeout, 8000);
    EXPECT_EQ(notifier.open(), 1u);

    // Another program's notice with its own id is not ours.
    emitSignal(QStringLiteral("ActionInvoked"), {40u, QStringLiteral("default")});
    // Sent after the signal for 40 on the same connection, so it is handled after it: had 40 been
    // accepted, chosen would begin with "default" and the comparison below would fail.
    emitSignal(QStringLiteral("ActionInvoked"), {41u, QStringLiteral("settings")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chosen.isEmpty(); }, 3000));
    EXPECT_EQ(chosen, QStringList{"settings"});

    emitSignal(QStringLiteral("NotificationClosed"), {41u, 2u});
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.open() == 0; }, 3000));
    emitSignal(QStringLiteral("ActionInvoked"), {41u, QStringLiteral("default")});
    // The same connection delivers in order: once this one arrives, the one before did.
    notifier.notify({QStringLiteral("b"), {}, {}, {}, -1}, [&](bool, uint32_t) { result.reset(); });
    // result still holds the first notice's answer until now, so it turns empty only when the
    // second reply has come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !result.has_value(); }, 3000));
    EXPECT_EQ(chosen, QStringList{"settings"});

    // 41 is no longer counted as open here, yet the request to close it must still reach the
    // service.
    notifier.close(41);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.closed.empty(); }, 3000));
    EXPECT_EQ(fake.closed, std::vector<uint>{41});
}

// startService() is not called, so nobody owns the service name and the call comes back as an
// error. The callback must still run, with false, and no notice may stay counted as open.
TEST_F(NotifierTest, WithoutAServiceTheNoticeIsReportedNotShown) {
    Notifier notifier(*client);
    std::optional<bool> shown;
    notifier.notify({QStringLiteral("a"), QStringLiteral("b"), {}, {}, -1}, [&](bool s, uint32_t) { shown = s; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 5000));
    EXPECT_FALSE(*shown);
    EXPECT_EQ(notifier.open(), 0u);
}

TEST_F(NotifierTest, TheCallerGoesOnWhileTheServiceSitsOnTheCall) {
    fake.stuck = true;
    startService();
    std::optional<bool> shown;
    const auto report = [&](bool s, uint32_t) { shown = s; };
    Notifier notifier(*client);
    notifier.notify({QStringLiteral("a"), QStringLiteral("b"), {}, {}, -1}, report);
    // The service answers only once the caller is back in its event loop: a caller
    // that waited for the answer would have given up on it first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.pending.size() == 1; }, 5000));
    // The service has the call but has not replied, so nothing may have been reported yet.
    EXPECT_FALSE(shown.has_value());
    fake.answer(*service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 5000));
    EXPECT_TRUE(*shown);

    // A notifier gone before the answer calls nobody back.
    shown.reset();
    {
        // Leaves the scope with its call still parked. The report lambda outlives it, so a late
        // callback would show up as a value in shown.
        Notifier gone(*client);
        gone.notify({QStringLiteral("c"), {}, {}, {}, -1}, report);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.pending.size() == 1; }, 5000));
    }
    fake.answer(*service);
    // Lets the next notice be answered at once, as the marker that the late reply has passed.
    fake.stuck = false;
    // Answers come in order: once this one is in, the one before was too.
    bool flushed = false;
    notifier.notify({QStringLiteral("d"), {}, {}, {}, -1}, [&](bool, uint32_t) { flushed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return flushed; }, 5000));
    EXPECT_FALSE(shown.has_value());
}

} // namespace
} // namespace snihoviia

#include "NotifierTest.moc"

// The event loop, the bus connections and QProcess need an application object, so one is made here
// and outlives every test.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
