#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace snihoviia::plasma {

// Plasma's background as we keep it: of each desktop containment (by its id), the
// wallpaper plugin and the picture plugin's Image (a URL; none where it had none).
struct Desk {
    QString plugin;
    std::optional<QString> image;
    bool operator==(const Desk&) const = default;
};
using Saved = std::map<int, Desk>;

// The picture plugin, the one we set.
inline constexpr const char* imagePlugin = "org.kde.image";

// A JSON list of {id, plugin, image}, as the shell's script gives it and restore takes
// it; the entries that are not of that form, or name no plugin, are named in `rejected`.
Saved parse(const QString& text, QStringList* rejected);
// As parse(), for a kept background: a picture of ours in it is none, never the user's.
Saved decode(const QString& text, QStringList* rejected);
QString encode(const Saved& saved);

// The user's own of what the desktops show now: a picture of ours is none.
Saved own(const Saved& now);
// Kept where the desktop still shows ours, else what it shows now.
Saved keep(const Saved& kept, const Saved& now);
// What to put back now: where ours still shows, the kept one or else the picture
// plugin's default.
Saved toRestore(const Saved& kept, const Saved& now);

} // namespace snihoviia::plasma
