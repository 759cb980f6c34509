// The real player on a real audio server: a private PulseAudio with a null sink,
// whose monitor is recorded while the fire plays.
#include "fireplace/FireWav.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <optional>

using namespace snihoviia;

namespace {

constexpr int rate = 44100;

double rms(const std::int16_t* s, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count)) / 32767;
}

std::vector<std::uint8_t> readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

bool waitForLine(QProcess& p, const QByteArray& line, int ms) {
    QElapsedTimer t;
    t.start();
    QByteArray seen;
    while (t.elapsed() < ms) {
        if (p.canReadLine() || p.waitForReadyRead(100)) {
            while (p.canReadLine()) {
                seen = p.readLine().trimmed();
                if (seen == line) return true;
            }
        }
        if (p.state() == QProcess::NotRunning) return false;
    }
    return false;
}

class FireplaceAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("rt");
        QDir(dir.path()).mkpath("home");
        write("client.conf", "autospawn = no\nenable-memfd = no\n");
        clientEnv = QProcessEnvironment::systemEnvironment();
        clientEnv.insert("HOME", dir.filePath("home"));
        clientEnv.insert("XDG_RUNTIME_DIR", dir.filePath("rt"));
        clientEnv.insert("PULSE_CLIENTCONFIG", dir.filePath("client.conf"));
        clientEnv.insert("PULSE_SERVER", "unix:" + socket());
    }

    void TearDown() override {
        for (QProcess* p : {&parec, &probe, &pulse}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QString socket() const { return dir.filePath("rt/native"); }

    void write(const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Our own server, kept off the user's: own runtime, state and home folders.
    bool startServer() {
        const QString exe = QStandardPaths::findExecutable("pulseaudio");
        if (exe.isEmpty()) return false;
        write("server.pa", "load-module module-null-sink sink_name=fire rate=44100 format=s16le "
                           "channels=2\nset-default-sink fire\n"
                           "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                               socket().toUtf8() + "\n");
        QProcessEnvironment env = clientEnv;
        env.remove("PULSE_SERVER");
        env.insert("PULSE_RUNTIME_PATH", dir.filePath("rt"));
        env.insert("PULSE_STATE_PATH", dir.filePath("home/state"));
        env.remove("DISPLAY");
        pulse.setProcessEnvironment(env);
        pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pulse.setStandardOutputFile(QProcess::nullDevice());
        pulse.start(exe, {"-n", "-F", dir.filePath("server.pa"), "--daemonize=no",
                          "--exit-idle-time=-1", "--log-level=error"});
        if (!pulse.waitForStarted(5000)) return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (pulse.state() == QProcess::NotRunning) return false;
            if (QFile::exists(socket())) return true;
            QProcess::execute("sleep", {"0.05"});
        }
        return false;
    }

    // The probe's longest wait between two ticks of its main thread since the last ask, in
    // ms; -1 when it does not say.
    int longestGap() {
        probe.write("gap\n");
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            if (!probe.canReadLine() && !probe.waitForReadyRead(100)) continue;
            while (probe.canReadLine()) {
                const QByteArray line = probe.readLine().trimmed();
                if (line.startsWith("gap=")) return line.mid(4).toInt();
            }
        }
        return -1;
    }

    void startProbe(const QStringList& args) {
        probe.setProcessEnvironment(clientEnv);
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.start(QStringLiteral(FIRE_PLAY_PROBE), args);
        ASSERT_TRUE(probe.waitForStarted(5000));
    }

    // `seconds` of the sink's monitor as interleaved 16-bit stereo.
    std::vector<std::int16_t> record(double seconds) {
        parec.setProcessEnvironment(clientEnv);
        parec.start("parec", {"--device=fire.monitor", "--raw", "--format=s16le", "--rate=44100",
                              "--channels=2", "--latency-msec=20"});
        EXPECT_TRUE(parec.waitForStarted(5000));
        const qint64 want = qint64(seconds * rate) * 4;
        QByteArray bytes;
        QElapsedTimer t;
        t.start();
        while (bytes.size() < want && t.elapsed() < (seconds + 10) * 1000) {
            parec.waitForReadyRead(100);
            bytes += parec.readAllStandardOutput();
        }
        parec.kill();
        parec.waitForFinished(5000);
        bytes.truncate(want);
        std::vector<std::int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }

    QTemporaryDir dir{QDir::tempPath() + "/fire-pa-XXXXXX"};
    QProcessEnvironment clientEnv;
    QProcess pulse, probe, parec;
};

// Where the recorded frames begin in the loop, if they are a stretch of it.
std::optional<std::int64_t> offsetInLoop(const PcmLoop& loop, const std::int16_t* rec) {
    const std::int64_t n = loop.frames();
    for (std::int64_t at = 0; at < n; ++at) {
        bool same = true;
        for (std::int64_t i = 0; i < 64 && same; ++i)
            same = loop.samples[2 * ((at + i) % n)] == rec[2 * i] &&
                   loop.samples[2 * ((at + i) % n) + 1] == rec[2 * i + 1];
        if (same) return at;
    }
    return std::nullopt;
}

} // namespace

// Plays a 2 s loop at full volume while the player's main thread is stalled for 400 ms
// of every 500 ms; then the server dies under the playing program.
TEST_F(FireplaceAudio, PlaysGaplesslyAcrossWrapsAndSurvivesTheServerDying) {
    if (!startServer()) GTEST_SKIP() << "pulseaudio cannot start here";
    if (QStandardPaths::findExecutable("parec").isEmpty()) GTEST_SKIP() << "no parec";
    const QString loopPath = dir.filePath("loop.wav");
    startProbe({"2", loopPath, "9", "--busy"});
    ASSERT_TRUE(waitForLine(probe, "playing", 20000)) << probe.readAllStandardError().toStdString();

    const auto rec = record(5.5);
    ASSERT_EQ(rec.size(), std::size_t(2 * 5.5 * rate));
    const auto loop = decodeWav(readFile(loopPath));
    ASSERT_TRUE(loop);
    ASSERT_EQ(loop->frames(), 2 * rate);

    // Past the 0.8 s fade-in the gain is 1: four seconds, two wraps of the loop.
    const std::int16_t* steady = rec.data() + 2 * (rate * 3 / 2);
    const std::size_t frames = rec.size() / 2 - rate * 3 / 2;
    const double heard = rms(steady, 2 * frames);
    const double played = rms(loop->samples.data(), loop->samples.size());
    EXPECT_GT(heard, 0.003) << "not silent";
    EXPECT_NEAR(20 * std::log10(heard / played), 0.0, 3.0) << "level of the loop";

    std::size_t run = 0, longest = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        run = steady[2 * i] == 0 && steady[2 * i + 1] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, std::size_t(rate / 200)) << "a run of silence longer than 5 ms";

    // At full volume the null sink passes the samples through untouched, so every
    // frame heard must be the next frame of the loop, wrap included.
    const auto at = offsetInLoop(*loop, steady);
    ASSERT_TRUE(at) << "the recording is not a stretch of the loop";
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t j = (*at + i) % loop->frames();
        wrong +=
            steady[2 * i] != loop->samples[2 * j] || steady[2 * i + 1] != loop->samples[2 * j + 1];
    }
    EXPECT_EQ(wrong, 0u) << "frames out of sequence: a gap or a repeat";

    pulse.kill();
    ASSERT_TRUE(pulse.waitForFinished(5000));
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << "the player crashed";
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_TRUE(probe.readAllStandardOutput().contains("end running=0"));
}

// The server dies under the playing fire and a new one starts on the same socket: the
// player notices, and the fire is heard again within a few seconds, on its own.
TEST_F(FireplaceAudio, PlaysAgainOnItsOwnWhenTheServerComesBack) {
    if (!startServer()) GTEST_SKIP() << "pulseaudio cannot start here";
    if (QStandardPaths::findExecutable("parec").isEmpty()) GTEST_SKIP() << "no parec";
    startProbe({"2", dir.filePath("loop.wav"), "0", "--watch"});
    ASSERT_TRUE(waitForLine(probe, "playing", 20000)) << probe.readAllStandardError().toStdString();
    const auto first = record(1.5);
    EXPECT_GT(rms(first.data() + first.size() / 2, first.size() / 2), 0.003) << "not heard at first";

    pulse.kill();
    ASSERT_TRUE(pulse.waitForFinished(5000));
    ASSERT_TRUE(waitForLine(probe, "running=0", 10000)) << "the loss went unnoticed";
    QFile::remove(socket());
    ASSERT_TRUE(startServer()) << "the second server did not start";
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(waitForLine(probe, "running=1", 15000)) << "not playing again";
    std::printf("playing again %.2f s after the new server was up\n", back.elapsed() / 1000.0);
    EXPECT_LT(back.elapsed(), 5000) << "took longer than a few seconds";
    // Past the 0.8 s fade-in, the loop at full volume again.
    const auto again = record(2.0);
    EXPECT_GT(rms(again.data() + again.size() / 2, again.size() / 2), 0.003) << "silent after the restart";

    probe.closeWriteChannel();
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_TRUE(probe.readAllStandardOutput().contains("end running=0"));
}

TEST_F(FireplaceAudio, NoServerMeansNoPlayerAndNoFuss) {
    clientEnv.insert("PULSE_SERVER", "unix:" + dir.filePath("rt/nobody-here"));
    startProbe({"1", dir.filePath("loop.wav"), "1"});
    ASSERT_TRUE(waitForLine(probe, "no player", 20000))
        << probe.readAllStandardError().toStdString();
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_TRUE(probe.readAllStandardOutput().contains("end running=0"));
}

// A server stopped (SIGSTOP) under the playing fire answers nothing, ever: the menu's
// calls (off, on, volume) still return at once, the main thread keeps its pace, the
// end does not wait on the server, and once the server goes on the fire plays again.
TEST_F(FireplaceAudio, AFrozenServerCostsASilentFireAndNeverTheMainThread) {
    if (!startServer()) GTEST_SKIP() << "pulseaudio cannot start here";
    startProbe({"2", dir.filePath("loop.wav"), "0", "--commands"});
    ASSERT_TRUE(waitForLine(probe, "playing", 20000)) << probe.readAllStandardError().toStdString();
    auto ask = [&](const QByteArray& command, const QByteArray& answer) {
        probe.write(command + "\n");
        return waitForLine(probe, answer, 5000);
    };
    ASSERT_EQ(::kill(pid_t(pulse.processId()), SIGSTOP), 0);
    struct Resume { // the server goes on also when the test fails
        QProcess& p;
        ~Resume() { ::kill(pid_t(p.processId()), SIGCONT); }
    } resume{pulse};
    QProcess::execute("sleep", {"0.5"}); // the server's buffer runs dry; the writer waits
    ASSERT_GE(longestGap(), 0); // counted from here
    for (int round = 0; round < 4; ++round) {
        for (const QByteArray c : {"off", "volume 30", "on", "volume 90"})
            EXPECT_TRUE(ask(c, "done " + c)) << "round " << round << ": " << c.constData();
        QProcess::execute("sleep", {"0.7"}); // past the delayed pause of an "off"
    }
    const int ms = longestGap();
    std::printf("longest main-thread gap with the server stopped: %d ms\n", ms);
    EXPECT_LT(ms, 1000) << "the main thread waited on the server";

    QElapsedTimer quitting;
    quitting.start();
    probe.write("quit\n");
    ASSERT_TRUE(probe.waitForFinished(5000)) << "the end waits on the stopped server";
    std::printf("ended %.3f s after quit with the server stopped\n", quitting.elapsed() / 1000.0);
    EXPECT_LT(quitting.elapsed(), 2000);
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(probe.readAllStandardOutput().contains("end outputs=left"))
        << "the outputs stuck on the stopped server were not left behind";
}

// The server stops and goes on again: the fire, switched off and on while it was
// stopped, is heard again without a restart of the program.
TEST_F(FireplaceAudio, PlaysAgainOnceAStoppedServerGoesOn) {
    if (!startServer()) GTEST_SKIP() << "pulseaudio cannot start here";
    if (QStandardPaths::findExecutable("parec").isEmpty()) GTEST_SKIP() << "no parec";
    startProbe({"2", dir.filePath("loop.wav"), "0", "--commands"});
    ASSERT_TRUE(waitForLine(probe, "playing", 20000)) << probe.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(pulse.processId()), SIGSTOP), 0);
    for (const QByteArray c : {"off", "on", "off", "on"}) {
        probe.write(c + "\n");
        EXPECT_TRUE(waitForLine(probe, "done " + c, 5000)) << c.constData();
        QProcess::execute("sleep", {"0.7"});
    }
    ASSERT_EQ(::kill(pid_t(pulse.processId()), SIGCONT), 0);
    QElapsedTimer t;
    t.start();
    bool running = false;
    while (!running && t.elapsed() < 15000) {
        probe.write("running\n");
        running = waitForLine(probe, "running=1", 1000);
    }
    EXPECT_TRUE(running) << "not playing again";
    const auto again = record(2.0);
    EXPECT_GT(rms(again.data() + again.size() / 2, again.size() / 2), 0.003) << "silent after the server went on";
    probe.write("quit\n");
    ASSERT_TRUE(probe.waitForFinished(5000));
    EXPECT_TRUE(probe.readAllStandardOutput().contains("end outputs=closed"));
}
