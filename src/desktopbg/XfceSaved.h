#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <optional>

namespace snihoviia::xfce {

// Xfce's background as we keep it: of each monitor and workspace under /backdrop in the
// channel xfce4-desktop, the picture (last-image, a string) and how it is fitted
// (image-style, an integer 0–6), the two properties we write. No value for a property
// the desktop did not have: putting that back resets it.
using Saved = std::map<QString, std::optional<QVariant>>;

// The properties we write, of all those under /backdrop (property path → value).
Saved own(const QVariantMap& all);

QString encode(const Saved& saved);
// The saved text's properties that are ours and of their own type and range; each one
// left out is named in `rejected`, in words.
Saved decode(const QString& text, QStringList* rejected);

// What to keep as the user's own, given the kept one and the desktop's properties now:
// the kept picture where the desktop still shows ours, the one it shows where the user
// has chosen another since (no value where neither is the user's).
Saved keep(const Saved& kept, const QVariantMap& now);

// What putting `kept` back writes now: only where the desktop still shows our picture
// (elsewhere the user's newer choice stands), and a reset where ours shows and nothing
// valid was kept.
Saved toRestore(const Saved& kept, const QVariantMap& now);

} // namespace snihoviia::xfce
