// Plays the fire through the real player and the default audio device, reporting on
// standard output: "playing" once the sound runs, "no player" when the loop is ready
// but no player could be made, and "end running=N" when done.
//
//   fire_play_probe LOOP_SECONDS WAV_OUT PLAY_SECONDS [--busy | --watch]
//
// The loop it plays is also written to WAV_OUT. With --busy the main thread is kept
// blocked for 400 ms of every 500 ms, as a stalled event loop would be. With --watch it
// plays until its standard input closes, saying "running=0" or "running=1" at every
// change after "playing".
#include "fireplace/Fireplace.h"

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

    FireplaceServices services = FireplaceServices::platform();
    services.renderLoop = [loopSeconds, wavOut] {
        auto wav = Fireplace::makeLoop(loopSeconds);
        std::ofstream(wavOut, std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        return wav;
    };
    Fireplace fire(services);
    fire.setOn(true, 100);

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
            } else if (!fire.preparing()) {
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
    return app.exec();
}
