#include "QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace snihoviia {

namespace {

int pipeFds[2] = {-1, -1};

// Only async-signal-safe work here: one byte down the pipe, read on the main thread.
void onSignal(int) {
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(pipeFds[0], &b, 1);
}

} // namespace

void quitOnSignals() {
    if (pipeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0) return;
    auto* notifier = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char b = 0;
        [[maybe_unused]] const auto n = ::read(pipeFds[1], &b, 1);
        notifier->setEnabled(false); // a second signal while quitting changes nothing
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
}

} // namespace snihoviia
