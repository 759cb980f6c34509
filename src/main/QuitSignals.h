#pragma once

namespace snihoviia {

// SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C, a closed terminal) end the
// event loop as the quit item does, so that what we changed is put back on the way out.
// Call once, after the application object exists.
void quitOnSignals();

} // namespace snihoviia
