// One Сніговія per desktop: a second start says so and leaves; a killed one blocks no one.
#include "harness/Desktop.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace snihoviia {
namespace {

using test::Desktop;
using test::waitFor;

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desk.ready()) << desk.dir().toStdString();
        const std::string dir = desk.dir().toStdString();
        std::filesystem::create_directories(dir + "/config/snihoviia");
        std::ofstream(dir + "/config/snihoviia/snihoviia.ini") << "[General]\nrate=30\n";
        runtime = dir + "/runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        env = {{"XDG_CONFIG_HOME", dir + "/config"}, {"XDG_RUNTIME_DIR", runtime}, {"QT_QPA_PLATFORM", ""}};
    }
    // A session bus of this test's own.
    void startBus() {
        const std::string file = desk.dir().toStdString() + "/bus.address";
        desk.spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, "bus.address");
        std::string address;
        ASSERT_TRUE(waitFor(
            [&] {
                std::ifstream in(file);
                std::getline(in, address);
                return !address.empty();
            },
            10));
        env["DBUS_SESSION_BUS_ADDRESS"] = address;
    }
    // The first instance, up when it has printed its launch line.
    pid_t startFirst(const std::string& log) {
        const pid_t pid = desk.spawn({SNIHOVIIA_BINARY, "--debug"}, env, log);
        const QString path = desk.dir() + "/" + QString::fromStdString(log);
        const bool up = waitFor(
            [&] {
                QFile f(path);
                return f.open(QIODevice::ReadOnly) && f.readAll().contains("launch: screens=1");
            },
            20);
        EXPECT_TRUE(up) << path.toStdString();
        return pid;
    }
    struct Second {
        int status = -1;
        QString out, err;
    };
    Second startSecond() {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", QString::fromStdString(desk.display()));
        for (const auto& [k, v] : env) {
            if (v.empty()) e.remove(QString::fromStdString(k));
            else e.insert(QString::fromStdString(k), QString::fromStdString(v));
        }
        p.setProcessEnvironment(e);
        p.start(SNIHOVIIA_BINARY, {"--debug"});
        Second s;
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return s;
        }
        s.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        s.out = QString::fromUtf8(p.readAllStandardOutput());
        s.err = QString::fromUtf8(p.readAllStandardError());
        return s;
    }
    void secondStartIsTurnedAwayThenAKilledFirstBlocksNoOne() {
        const pid_t first = startFirst("first.log");
        const Second second = startSecond();
        EXPECT_EQ(second.status, 0);
        EXPECT_EQ(second.err, "snihoviia: Сніговія is already running on this desktop\n");
        EXPECT_TRUE(second.out.isEmpty()) << second.out.toStdString();
        EXPECT_TRUE(desk.alive(first));

        ::kill(first, SIGKILL);
        desk.end(first);
        const pid_t third = startFirst("third.log");
        EXPECT_TRUE(desk.alive(third));
        desk.end(third);
    }

    Desktop desk;
    std::string runtime;
    std::map<std::string, std::string> env;
};

TEST_F(SingleInstance, HeldByTheSessionBusName) {
    startBus();
    secondStartIsTurnedAwayThenAKilledFirstBlocksNoOne();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(runtime) + "/snihoviia-" +
                                   QString::fromStdString(desk.display()).mid(1) + ".lock"));
}

TEST_F(SingleInstance, HeldByALockWhereNoBusAnswers) {
    // An address nothing listens on: the program gets no bus, and Qt starts none.
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + desk.dir().toStdString() + "/no-bus";
    secondStartIsTurnedAwayThenAKilledFirstBlocksNoOne();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(runtime) + "/snihoviia-" +
                                  QString::fromStdString(desk.display()).mid(1) + ".lock"));
}

} // namespace
} // namespace snihoviia
