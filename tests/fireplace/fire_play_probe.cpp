// Plays the fire through the real player and the default audio device, reporting on
// standard output: "playing" once the sound runs, "no player" when the loop is ready
// but no player could be made, and "end running=N" when done.
//
//   fire_play_probe LOOP_SECONDS WAV_OUT PLAY_SECONDS [--busy | --watch | --commands]
//
// The loop it plays is also written to WAV_OUT. With --busy the main thread is kept
// blocked for 400 ms of every 500 ms, as a stalled event loop would be. With --watch it
// plays until its standard input closes, saying "running=0" or "running=1" at every
// change after "playing". With --commands it takes lines on standard input, as the
// menu would: "on", "off", "volume N" (each answered "done <command>"), "gap" (answered
// "gap=MS", the longest the main thread went without its 10 ms tick), "running"
// (answered "running=0" or "running=1") and "quit", which ends it as the program ends:
// the fireplace destroyed, its outputs given 0.2 s.
#include "fireplace/Fireplace.h"
#include "fireplace/LoopPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <fstream>

#include <unistd.h>

using namespace snihoviia;

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) return 2;
    const double loopSeconds = std::atof(argv[1]);
    const std::string wavOut = argv[2];
    const double playSeconds = std::atof(argv[3]);
    const bool busy = argc > 4 && std::string(argv[4]) == "--busy";
    const bool watch = argc > 4 && std::string(argv[4]) == "--watch";
    const bool commands = argc > 4 && std::string(argv[4]) == "--commands";

    FireplaceServices services = FireplaceServices::platform();
    services.renderLoop = [loopSeconds, wavOut] {
        auto wav = Fireplace::makeLoop(loopSeconds);
        std::ofstream(wavOut, std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        return wav;
    };
    auto owned = std::make_unique<Fireplace>(services);
    Fireplace& fire = *owned;
    fire.setOn(true, 100);

    // The main thread's pulse: a tick every 10 ms, and the longest wait between two.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (sinceTick.isValid()) longestGap = std::max(longestGap, sinceTick.elapsed());
        sinceTick.start();
    });
    tick.start(10);
    std::string pending; // what came on standard input short of a line
    if (commands) {
        auto* in = new QSocketNotifier(0, QSocketNotifier::Read, &app);
        QObject::connect(in, &QSocketNotifier::activated, &app, [&, in] {
            char buf[256];
            const auto n = ::read(0, buf, sizeof buf);
            if (n <= 0) {
                in->setEnabled(false);
                app.quit();
                return;
            }
            pending.append(buf, std::size_t(n));
            for (auto eol = pending.find('\n'); eol != std::string::npos; eol = pending.find('\n')) {
                const std::string line = pending.substr(0, eol);
                pending.erase(0, eol + 1);
                if (line == "on") fire.setOn(true, 100);
                else if (line == "off") fire.setOn(false, 100);
                else if (line.rfind("volume ", 0) == 0) fire.setVolume(std::atof(line.c_str() + 7));
                else if (line == "gap") {
                    std::printf("gap=%lld\n", static_cast<long long>(longestGap));
                    longestGap = 0;
                } else if (line == "running") std::printf("running=%d\n", fire.running() ? 1 : 0);
                else if (line == "quit") {
                    in->setEnabled(false);
                    app.quit();
                    return;
                }
                if (line == "on" || line == "off" || line.rfind("volume ", 0) == 0)
                    std::printf("done %s\n", line.c_str());
                std::fflush(stdout);
            }
        });
    }

    QElapsedTimer sincePlaying;
    QTimer poll;
    bool wasRunning = true;
    if (watch) {
        auto* in = new QSocketNotifier(0, QSocketNotifier::Read, &app);
        QObject::connect(in, &QSocketNotifier::activated, &app, [&, in] {
            char buf[64];
            if (::read(0, buf, sizeof buf) > 0) return;
            in->setEnabled(false);
            poll.stop();
            fire.setOn(false, 100);
            QTimer::singleShot(800, &app, [&] {
                std::printf("end running=%d\n", fire.running() ? 1 : 0);
                app.quit();
            });
        });
    }
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!sincePlaying.isValid()) {
            if (fire.running()) {
                sincePlaying.start();
                say("playing");
                if (commands) poll.stop();
            } else if (!fire.preparing() && (!fire.player() || fire.player()->lostOutput())) {
                say("no player");
                poll.stop();
                // A later start renders again and still finds no player; nothing breaks.
                fire.setOn(true, 100);
                QTimer::singleShot(500, &app, [&] {
                    std::printf("end running=%d\n", fire.running() ? 1 : 0);
                    app.quit();
                });
            }
            return;
        }
        if (watch) {
            if (fire.running() != wasRunning) {
                wasRunning = fire.running();
                say(wasRunning ? "running=1" : "running=0");
            }
            return;
        }
        if (busy && sincePlaying.elapsed() % 500 < 100) QThread::msleep(400);
        if (sincePlaying.elapsed() > playSeconds * 1000) {
            poll.stop();
            fire.setOn(false, 100);
            QTimer::singleShot(800, &app, [&] {
                std::printf("end running=%d\n", fire.running() ? 1 : 0);
                app.quit();
            });
        }
    });
    poll.start(20);
    const int status = app.exec();
    if (commands) {
        owned.reset();
        const bool closed = waitForAudioOutputs(0.2);
        std::printf("end outputs=%s\n", closed ? "closed" : "left");
    }
    return status;
}
