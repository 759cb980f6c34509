#pragma once

#include "gnome/ShellExtensions.h"

#include <QString>

namespace snihoviia {

class Notifier;

// Says once per login session, in a desktop notification, why the snow stays off under
// GNOME on Wayland and what to do; where the extension is installed but off, its button
// asks the shell to turn it on. `runtimeDir` keeps the mark that it was said.
void offerShellExtension(Notifier& notifier, ExtensionState state, const QString& runtimeDir);

} // namespace snihoviia
