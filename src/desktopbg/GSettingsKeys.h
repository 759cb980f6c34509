#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace snihoviia {

// Some keys of one GSettings schema, saved as the user has them (a key left at its
// default saved as such, so that putting it back resets it rather than fixing today's
// default) and written through to the store before each call returns. Among them the
// picture keys (a path or a URI each), by which we tell whether ours is shown.
class GSettingsKeys {
public:
    // Unusable when the schema is not installed or settings would only live in memory.
    GSettingsKeys(const char* schema, std::vector<const char*> keys, std::vector<const char*> pictures);
    ~GSettingsKeys();
    GSettingsKeys(const GSettingsKeys&) = delete;
    GSettingsKeys& operator=(const GSettingsKeys&) = delete;

    bool usable() const { return settings_ != nullptr; }
    bool has(const char* key) const;
    // As DesktopBackground::read(): each key's value as GVariant text, or null for the default.
    std::optional<QString> read(const QString& kept, QStringList* rejected) const;
    // Sets string keys all at once (one change for dconf): a run killed half way never
    // leaves the user's picture with our fit, which would look like their own choice.
    bool setStrings(const std::vector<std::pair<const char*, QString>>& values);
    // As DesktopBackground::restore().
    bool restore(const QString& kept, QStringList* rejected);

    // Of a saved text, the values of `keys` of `schema` that parse as the key's type and
    // lie in its range (GVariant text; none for "reset"); the others named in
    // `rejected`. A picture of ours counts as none. Needs only the installed schema.
    static std::map<QString, std::optional<QString>> valid(const char* schema, const std::vector<const char*>& keys,
                                                           const QString& text, QStringList* rejected);

private:
    bool showsOurs() const;

    void* settings_ = nullptr; // GSettings*
    void* schema_ = nullptr;   // GSettingsSchema*
    const char* schemaId_;
    std::vector<const char*> keys_;
    std::vector<const char*> pictures_;
};

} // namespace snihoviia
