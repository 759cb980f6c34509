#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace snihoviia {

// One desktop's own background setting: where a desktop window draws the desktop,
// nothing can go between its background and its icons, so the picture goes there.
// Only the settings we write are kept and put back, each checked against its own type
// and range; a picture of ours is never taken for the user's.
class DesktopBackground {
public:
    virtual ~DesktopBackground() = default;
    // Which desktop this is ("xfce", "mate", …), as kept with a saved background.
    virtual QString kind() const = 0;
    // The user's background, in the form restore() takes back: what the desktop shows
    // now, but `kept` (an earlier read, of this run or an earlier one) where the desktop
    // still shows our picture. Values of `kept` that are not of our settings, their types
    // or ranges are left out and named in `rejected`. Nothing when the desktop cannot be
    // read: then nothing may be changed either.
    virtual std::optional<QString> read(const QString& kept = {}, QStringList* rejected = nullptr) = 0;
    // Shows the picture at `file` (an absolute path the desktop can read).
    virtual bool set(const QString& file) = 0;
    // Puts back what read() gave, where the desktop still shows our picture: a newer
    // choice of the user's stands. A setting the user did not have is reset; where ours
    // shows and nothing valid was kept, the desktop's default comes back. False when it
    // could not be done now.
    virtual bool restore(const QString& kept, QStringList* rejected = nullptr) = 0;
};

} // namespace snihoviia
