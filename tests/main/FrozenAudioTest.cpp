// The program with the fire on while its audio server is stopped (SIGSTOP): frames go
// on, the menu opens and switches the fire, and SIGTERM ends it promptly.
#include "harness/Desktop.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace snihoviia {
namespace {

using test::Desktop;
using test::waitFor;
namespace fs = std::filesystem;

// Keeps the sound server's files, the program's settings and the logs under the desktop's folder.
// SetUp() only writes files and sets the environment; startPulse() must succeed before the program
// is spawned, because the program is pointed at that server's socket.
class FrozenAudio : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desk.ready()) << desk.dir().toStdString();
        dir = desk.dir().toStdString();
        for (const char* sub : {"/rt", "/pa", "/config/snihoviia"}) fs::create_directories(dir + sub);
        // The runtime folder has to belong to its owner alone, while create_directories() leaves
        // the rights to the umask.
        fs::permissions(dir + "/rt", fs::perms::owner_all, fs::perm_options::replace);
        // With autospawn on, a client that finds no server would start one of its own, which the
        // test could not stop.
        std::ofstream(dir + "/client.conf") << "autospawn = no\nenable-memfd = no\n";
        // The null sink takes the sound without any hardware, and anonymous access spares the
        // clients an authentication cookie.
        std::ofstream(dir + "/server.pa")
            << "load-module module-null-sink sink_name=fire rate=44100 format=s16le channels=2\n"
               "set-default-sink fire\n"
               "load-module module-native-protocol-unix auth-anonymous=1 socket=" << dir << "/pa/native\n";
        // The fire starts switched on, so the first click in the menu turns it off and the second
        // on again.
        std::ofstream(ini()) << "[General]\nfireplace=true\nfireVolume=60\nrate=30\n";
        // Empty values override what the test run itself carries: an inherited offscreen platform,
        // for instance, would leave nothing for the screenshots to show.
        for (const auto& [k, v] : std::map<std::string, std::string>{
                 {"PULSE_SERVER", "unix:" + dir + "/pa/native"}, {"PULSE_CLIENTCONFIG", dir + "/client.conf"},
                 {"XDG_CONFIG_HOME", dir + "/config"}, {"XDG_RUNTIME_DIR", dir + "/rt"},
                 {"QT_QPA_PLATFORM", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}})
            desk.setEnv(k, v);
    }
    void TearDown() override {
        // A stopped process does not act on SIGTERM until it is continued, so this also has to
        // happen when a test fails halfway. The guard matters: kill() with -1 would signal every
        // process the user may signal.
        if (pulse > 0) ::kill(pulse, SIGCONT);
    }
    std::string ini() const { return dir + "/config/snihoviia/snihoviia.ini"; }
    // A missing file reads as an empty string, so callers can poll before it has been written.
    std::string read(const std::string& path) const {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // False if the server is not installed or its socket has not appeared within 10 s; the test is
    // then skipped.
    bool startPulse() {
        if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) return false;
        // Not daemonized, so `pulse` is the server's own process and the signals reach it. The
        // idle time of -1 keeps it running while no client is connected.
        pulse = desk.spawn({"pulseaudio", "-n", "-F", dir + "/server.pa", "--daemonize=no", "--exit-idle-time=-1",
                            "--log-level=error"},
                           {{"PULSE_RUNTIME_PATH", dir + "/pa"}, {"PULSE_STATE_PATH", dir + "/pa/state"},
                            {"HOME", dir + "/pa"}, {"DISPLAY", ""}, {"PULSE_SERVER", ""}},
                           "pulse.log");
        return waitFor([&] { return fs::exists(dir + "/pa/native"); }, 10);
    }
    // The frames screen 0 has drawn, from the last report (every 2 s).
    long frames() const {
        static const QRegularExpression report(QStringLiteral("screen 0: frames=(\\d+)"));
        // Stays -1 until the first report is in the log.
        long last = -1;
        for (auto it = report.globalMatch(QString::fromStdString(read(dir + "/snow.log"))); it.hasNext();)
            last = it.next().captured(1).toLong();
        return last;
    }
    // The share of bright pixels, from 0 to 1, looking at every second pixel both ways. An area of
    // 200x300 gives 100 * 150 = 15000 samples.
    double light(QRect area) {
        const QImage shot = desk.screenshot().copy(area);
        int n = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                n += qGray(shot.pixel(x, y)) > 200;
        return double(n) / ((shot.height() / 2) * (shot.width() / 2));
    }
    // A second start opens the menu at the pointer; "Звук каміну" is clicked in it.
    ::testing::AssertionResult clickFireInTheMenu() {
        // The pointer moves first, because the menu opens where it is.
        if (desk.run({"xdotool", "mousemove", "300", "150"}) != 0) return ::testing::AssertionFailure() << "xdotool";
        const int second = desk.run({SNIHOVIIA_BINARY}, 10);
        if (second != 0) return ::testing::AssertionFailure() << "second start: " << second;
        // The area starts 5 pixels right of and below the pointer, inside the menu. A light menu
        // makes more than 9000 of the 15000 samples bright.
        if (!waitFor([&] { return light(QRect(305, 155, 200, 300)) > 0.6; }, 5))
            return ::testing::AssertionFailure() << "no menu at the pointer";
        desk.screenshot().save(QString::fromStdString(dir + "/menu.png"));
        // The item's place in the menu: its eighteenth row, below the sliders.
        desk.run({"xdotool", "mousemove", "365", "528", "click", "1"});
        // Success means only that the click was sent; whether it switched the fire shows in the
        // settings file.
        return ::testing::AssertionSuccess();
    }

    Desktop desk;
    std::string dir;
    pid_t pulse = -1;
};

TEST_F(FrozenAudio, FramesMenuAndQuitGoOnWhileTheServerIsStopped) {
    if (!startPulse()) GTEST_SKIP() << "pulseaudio cannot start here";
    const pid_t snow = desk.spawn({SNIHOVIIA_BINARY, "--debug"}, {}, "snow.log");
    // A sink input appears once the program's stream has reached the server. Stopping the server
    // earlier would not test a stream that is already playing.
    ASSERT_TRUE(waitFor([&] { return desk.output({"pactl", "list", "short", "sink-inputs"}).value_or("") != ""; }, 20))
        << "the fire never played";
    ASSERT_EQ(::kill(pulse, SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the server's buffer runs dry

    // Off through the menu, then on again: each time the setting is stored, so the
    // main thread has answered.
    ASSERT_TRUE(clickFireInTheMenu());
    EXPECT_TRUE(waitFor([&] { return read(ini()).find("fireplace=false") != std::string::npos; }, 5))
        << read(ini());
    std::this_thread::sleep_for(std::chrono::milliseconds(800)); // past the delayed pause
    ASSERT_TRUE(clickFireInTheMenu());
    EXPECT_TRUE(waitFor([&] { return read(ini()).find("fireplace=true") != std::string::npos; }, 5))
        << read(ini());
    // Reports come every 2 s and carry about 60 frames at 30 a second, so one new report is
    // normally enough; 8 s leave room for several.
    const long before = frames();
    EXPECT_TRUE(waitFor([&] { return frames() > before + 20; }, 8)) << "no frames drawn: " << before;

    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(snow, SIGTERM), 0);
    // Waits longer than the 2 s allowed below, so a slow end is still measured and printed before
    // it fails.
    EXPECT_TRUE(waitFor([&] { return !desk.alive(snow); }, 5)) << "SIGTERM waits on the stopped server";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("ended %.3f s after SIGTERM with the audio server stopped\n", seconds);
    EXPECT_LT(seconds, 2.0);
    // SIGTERM has to be handled: a process killed by the signal does not exit with 0.
    EXPECT_EQ(desk.end(snow), 0);
}

} // namespace
} // namespace snihoviia
