#pragma once

#include <QString>

#include <optional>

namespace snihoviia {

// One desktop's own background setting: where a desktop window draws the desktop,
// nothing can go between its background and its icons, so the picture goes there.
class DesktopBackground {
public:
    virtual ~DesktopBackground() = default;
    // Which desktop this is ("xfce", "mate", …), as kept with a saved background.
    virtual QString kind() const = 0;
    // The user's background as it is now, in the form restore() takes back. Nothing
    // when it cannot be read: then nothing may be changed either.
    virtual std::optional<QString> read() = 0;
    // Shows the picture at `file` (an absolute path the desktop can read).
    virtual bool set(const QString& file) = 0;
    // Puts back what read() gave. False when it could not be done now.
    virtual bool restore(const QString& saved) = 0;
};

} // namespace snihoviia
