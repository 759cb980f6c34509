// A stalled settings service (xfconfd stopped with SIGSTOP) holds up no frames, and a
// background that cannot be put back because of it is tried at a bounded number of
// starts, then given up with one line.
#include "DesktopRun.h"

#include <QElapsedTimer>
#include <QRegularExpression>

using namespace snihoviia::test;

namespace {

class StalledXfconf : public DesktopRun {
protected:
    void SetUp() override { case_ = &cases[0]; } // Xfce
    void TearDown() override {
        if (xfconfd > 0) {
            ::kill(xfconfd, SIGCONT);
            ::kill(xfconfd, SIGTERM);
        }
        DesktopRun::TearDown();
    }
    QByteArray hostLog() const {
        QFile f(desk->dir() + "/host-" + QString::number(runs) + ".log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The frames the program has sent so far, by its --debug lines.
    long long framesSent() const {
        static const QRegularExpression sent(QStringLiteral("sent 0: frames=(\\d+)"));
        long long n = 0;
        for (auto it = sent.globalMatch(QString::fromUtf8(hostLog())); it.hasNext();) n += it.next().captured(1).toLongLong();
        return n;
    }
    // Frames a second over `seconds`, while `during` runs every 2 s.
    double frameRate(double seconds, const std::function<void()>& during = {}) {
        const long long before = framesSent();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds * 1000) {
            if (during) during();
            waitFor([] { return false; }, 2);
        }
        return double(framesSent() - before) / (double(t.elapsed()) / 1000);
    }
    void withSnow() {
        QSettings s(QString::fromStdString(desk->environment().at("XDG_CONFIG_HOME")) + "/snihoviia/snihoviia.ini",
                    QSettings::IniFormat);
        s.setValue("enabled", true);
        s.sync();
    }
    QString keptPath() const {
        return QString::fromStdString(desk->environment().at("XDG_CONFIG_HOME")) + "/snihoviia/desktop-background.json";
    }
    QByteArray kept() const {
        QFile f(keptPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    pid_t xfconfd = -1;
};

TEST_F(StalledXfconf, FramesKeepComingAndPuttingBackIsGivenUpAfterAFewStarts) {
    bringUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The xfconfd the session bus started for this desktop.
    const auto owner = desk->output({"dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                                     "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                     "string:org.xfce.Xfconf"});
    ASSERT_TRUE(owner) << logs();
    xfconfd = pid_t(QString::fromStdString(*owner).trimmed().split(' ').last().toInt());
    QFile comm(QStringLiteral("/proc/%1/comm").arg(xfconfd));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    ASSERT_EQ(comm.readAll().trimmed(), "xfconfd");

    storeChoice("custom");
    withSnow();
    pid_t program = startProgram({}, {"--debug"});
    ASSERT_GT(program, 0) << logs();
    ASSERT_TRUE(oursShown()) << logs();
    const double steady = frameRate(6);
    ASSERT_GT(steady, 10) << "no frames to compare with\n" << hostLog().toStdString();

    // Stalled: every switch of the wallpaper now waits on xfconfd, but not the frames.
    ASSERT_EQ(::kill(xfconfd, SIGSTOP), 0);
    bool on = true;
    const double stalled = frameRate(12, [&] {
        send(on ? "wallpaper " : "wallpaper custom");
        on = !on;
    });
    EXPECT_GT(stalled, 0.7 * steady) << "frames a second: " << stalled << " stalled, " << steady << " before";
    std::cout << "[  FRAMES  ] " << steady << "/s before, " << stalled << "/s with xfconfd stopped\n";

    // Killed while it cannot put anything back; each next start tries once, and the last
    // gives up with one line. Our picture still shows: nothing else is known to be the user's.
    ::kill(program, SIGKILL);
    desk->end(program);
    storeChoice("");
    // Switched off while stalled, this run has counted one try already.
    ASSERT_TRUE(kept().contains("\"tries\":1")) << kept().toStdString();
    for (int i = 2; i <= 5; ++i) {
        SCOPED_TRACE(i);
        program = startProgram();
        ASSERT_GT(program, 0) << logs();
        const char* expected = i < 5 ? "could not be put back now" : "given up";
        EXPECT_TRUE(waitFor([&] { return hostLog().contains(expected); }, 30)) << hostLog().toStdString();
        if (i < 5) {
            EXPECT_TRUE(waitFor([&] { return kept().contains(QStringLiteral("\"tries\":%1").arg(i).toUtf8()); }, 10))
                << kept().toStdString();
        }
        ::kill(program, SIGKILL);
        desk->end(program);
    }
    EXPECT_FALSE(QFile::exists(keptPath())) << kept().toStdString();
    ASSERT_EQ(::kill(xfconfd, SIGCONT), 0);
    program = startProgram();
    ASSERT_GT(program, 0);
    waitFor([] { return false; }, 3);
    EXPECT_FALSE(hostLog().contains("desktop background")) << hostLog().toStdString();
    send("quit");
    EXPECT_TRUE(waitFor([&] { return !desk->alive(program); }, 20));
    desk->end(program);
}

} // namespace
