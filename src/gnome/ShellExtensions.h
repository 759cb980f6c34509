#pragma once

#include <QString>

namespace snihoviia {

// Сніговія's extension as GNOME Shell has it, through the shell's own extensions
// service (org.gnome.Shell.Extensions).
enum class ExtensionState {
    on,       // enabled and running
    off,      // installed, found at the shell's start, not enabled
    broken,   // found but failed, or not made for this shell's version
    missing,  // not found: not installed, or installed after the shell started
    noShell,  // no GNOME Shell answers on the session bus
};

inline constexpr const char* shellExtensionUuid = "snihoviia@snihoviia.ua";

// Asks the shell (blocking, at most a few seconds).
ExtensionState shellExtensionState();

// Asks the shell to turn the extension on; whether it agreed. The user's choice is
// the shell's to keep (its enabled-extensions setting).
bool enableShellExtension();

} // namespace snihoviia
