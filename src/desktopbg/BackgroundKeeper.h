#pragma once

#include "DesktopBackground.h"

#include <QString>

#include <functional>
#include <memory>

namespace snihoviia {

// Keeps the user's own desktop background while ours is shown, and puts it back. The
// saved background is written to our settings before the desktop is touched, so that a
// run that ends without putting it back (a crash, kill -9) leaves it for the next start,
// which puts it back then. Main thread only.
class BackgroundKeeper {
public:
    // Where the saved background lives between runs: one text, empty for none.
    struct Store {
        std::function<QString()> load;
        std::function<void(const QString&)> save;
    };
    // The desktop of a given kind, to put back a background saved on it.
    using Make = std::function<std::unique_ptr<DesktopBackground>(const QString& kind)>;

    BackgroundKeeper(Store store, Make make);

    // Shows `file` through `desktop`. The user's background is read and saved only when
    // none is saved yet: one already saved, by this run or an earlier one, is the user's,
    // while what the desktop shows now may be ours. A background saved on another desktop
    // is put back first; false, with nothing changed, when that or reading fails.
    bool show(DesktopBackground& desktop, const QString& file);
    // Puts the saved background back and forgets it. True when nothing is saved (any
    // more); false when it could not be put back now, and it stays saved for a later try.
    bool restore();
    // A saved background waits to be put back.
    bool holds() const;

private:
    struct Saved {
        QString kind;
        QString value;
    };
    std::optional<Saved> saved() const;

    Store store_;
    Make make_;
};

} // namespace snihoviia
