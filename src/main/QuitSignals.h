#pragma once

namespace snihoviia {

// SIGTERM, SIGINT and SIGHUP end the event loop instead of the process, so what is
// undone at quit (a script loaded into the compositor, for one) is undone also when
// the session ends the program; SIGXFSZ is ignored. Call once, after the application object exists.
void quitOnSignals();

} // namespace snihoviia
