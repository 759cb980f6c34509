#pragma once

#include <QByteArray>

#include <optional>

namespace snihoviia {

// What get_version tells of the compositor behind an i3 IPC socket.
struct IpcVersion {
    bool sway = false; // "variant": "sway"; i3 sends no variant
    int major = 0, minor = 0, patch = 0;
};

// Nothing unless the reply is an object with whole, non-negative version numbers.
std::optional<IpcVersion> parseIpcVersion(const QByteArray& json);

// sway before 1.9 (its scene-graph rewrite) gives an XWayland window every click over
// it, whatever the window's input or bounding shape (swaywm/sway#6935).
bool givesXWindowsEveryClick(const IpcVersion& v);

} // namespace snihoviia
