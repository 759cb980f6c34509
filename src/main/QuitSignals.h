#pragma once

class QCoreApplication;

namespace snihoviia {

// SIGTERM (a session's logout) and SIGINT end the program through its event loop, as
// the quit item does: the handler only writes a byte to a pipe, whose reader on the
// main thread asks the loop to quit. A second such signal ends the program at once.
void quitOnTerminationSignals(QCoreApplication& app);

} // namespace snihoviia
