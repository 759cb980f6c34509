#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace snihoviia {

// Some keys of one GSettings schema, saved as the user has them (a key left at its
// default saved as such, so that putting it back resets it rather than fixing today's
// default) and written through to the store before each call returns.
class GSettingsKeys {
public:
    // Unusable when the schema is not installed or settings would only live in memory.
    GSettingsKeys(const char* schema, std::vector<const char*> keys);
    ~GSettingsKeys();
    GSettingsKeys(const GSettingsKeys&) = delete;
    GSettingsKeys& operator=(const GSettingsKeys&) = delete;

    bool usable() const { return settings_ != nullptr; }
    bool has(const char* key) const;
    // The keys as they are: each one's value as GVariant text, or null for the default.
    std::optional<QString> save() const;
    bool setString(const char* key, const QString& value);
    bool restore(const QString& saved);

private:
    void* settings_ = nullptr; // GSettings*
    void* schema_ = nullptr;   // GSettingsSchema*
    std::vector<const char*> keys_;
};

} // namespace snihoviia
