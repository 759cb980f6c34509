// GLib first: its headers use names that Qt's keywords would replace.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include "GSettingsKeys.h"
#include "OurPictures.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace snihoviia {

namespace {

GSettings* gs(void* p) { return static_cast<GSettings*>(p); }
GSettingsSchema* schemaOf(void* p) { return static_cast<GSettingsSchema*>(p); }

// Creating a GSettings for a schema that is not installed ends the program, so it is looked up
// first. The caller owns the reference it gets.
GSettingsSchema* lookup(const char* schema) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return source ? g_settings_schema_source_lookup(source, schema, TRUE) : nullptr;
}

// A string GVariant's text, else empty.
QString stringOf(GVariant* v) {
    if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return {};
    return QString::fromUtf8(g_variant_get_string(v, nullptr));
}

// The text form carries no type of its own: a string is printed in quotes, as 'zoom', and needs
// the key's type again when it is parsed.
QString printed(GVariant* v) {
    gchar* text = g_variant_print(v, FALSE);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

} // namespace

// Where the schema is not installed or the settings live in memory only, settings_ stays null, and
// read(), setStrings() and restore() then report failure without changing anything.
GSettingsKeys::GSettingsKeys(const char* schema, std::vector<const char*> keys, std::vector<const char*> pictures)
    : schemaId_(schema), keys_(std::move(keys)), pictures_(std::move(pictures)) {
    GSettingsSchema* s = lookup(schema);
    if (!s) return;
    // Without dconf GLib keeps settings in memory: writes would seem to work and show nothing.
    GSettingsBackend* backend = g_settings_backend_get_default();
    const bool memory = std::strcmp(G_OBJECT_TYPE_NAME(backend), "GMemorySettingsBackend") == 0;
    g_object_unref(backend);
    if (memory) {
        g_settings_schema_unref(s);
        return;
    }
    // The reference from lookup() is kept here and released by the destructor; has() and the
    // parsing in restore() use it.
    schema_ = s;
    settings_ = g_settings_new_full(s, nullptr, nullptr);
}

GSettingsKeys::~GSettingsKeys() {
    if (settings_) g_object_unref(gs(settings_));
    if (schema_) g_settings_schema_unref(schemaOf(schema_));
}

// GLib ends the program when asked for the value of a key the schema lacks, so keys are checked
// here before they are used. False without a schema.
bool GSettingsKeys::has(const char* key) const {
    return schema_ && g_settings_schema_has_key(schemaOf(schema_), key);
}

// Checks a saved text key by key against the schema. In the result a text is a value to write and
// an empty optional means a reset; a key that is absent was not saved or was rejected. One bad key
// does not spoil the others: of picture-options and an unknown key, the first is kept and the
// second named in the rejected list.
std::map<QString, std::optional<QString>> GSettingsKeys::valid(const char* schema,
                                                               const std::vector<const char*>& keys,
                                                               const QString& text, QStringList* rejected) {
    std::map<QString, std::optional<QString>> out;
    const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8());
    if (!d.isObject()) {
        if (rejected) *rejected << QStringLiteral("not a set of keys");
        return out;
    }
    GSettingsSchema* s = lookup(schema);
    if (!s) return out;
    const QJsonObject o = d.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QByteArray key = it.key().toUtf8();
        const auto reject = [&](const char* why) {
            if (rejected) *rejected << QStringLiteral("%1 (%2)").arg(it.key(), QLatin1String(why));
        };
        bool ours = false;
        for (const char* k : keys) ours = ours || key == k;
        if (!ours || !g_settings_schema_has_key(s, key.constData())) {
            reject("not a key we write");
            continue;
        }
        // This is how read() records a key the user had not set, so it is valid and means a reset.
        if (it.value().isNull()) {
            out[it.key()] = std::nullopt;
            continue;
        }
        if (!it.value().isString()) {
            reject("not a value's text");
            continue;
        }
        GSettingsSchemaKey* k = g_settings_schema_get_key(s, key.constData());
        const QByteArray value = it.value().toString().toUtf8();
        // The key's own type decides what parses: for a string key 'zoom' in quotes is accepted
        // and a bare 5 is not.
        GVariant* v = g_variant_parse(g_settings_schema_key_get_value_type(k), value.constData(), nullptr,
                                      nullptr, nullptr);
        if (v) g_variant_ref_sink(v);
        // The range check comes after the type check because it needs a value of the key's type. A
        // value that names a picture of ours turns into a reset, so that ours is never put back as
        // the user's.
        if (!v) reject("not of the key's type");
        else if (!g_settings_schema_key_range_check(k, v)) reject("outside the key's range");
        else if (isOurPicture(stringOf(v))) out[it.key()] = std::nullopt;
        else out[it.key()] = printed(v);
        if (v) g_variant_unref(v);
        g_settings_schema_key_unref(k);
    }
    g_settings_schema_unref(s);
    return out;
}

// One picture key that shows ours is enough. Without settings has() is false for each key, so the
// answer is false and settings_ is not used.
bool GSettingsKeys::showsOurs() const {
    for (const char* key : pictures_) {
        if (!has(key)) continue;
        GVariant* v = g_settings_get_value(gs(settings_), key);
        const bool ours = isOurPicture(stringOf(v));
        g_variant_unref(v);
        if (ours) return true;
    }
    return false;
}

// Gives the record for restore() in one of two ways. While ours still shows, the desktop's values
// are not the user's, so the kept record is checked and passed on; otherwise the record is made
// from the desktop itself. Both give every key the schema has, as a text or null.
std::optional<QString> GSettingsKeys::read(const QString& kept, QStringList* rejected) const {
    if (!settings_) return std::nullopt;
    QJsonObject saved;
    if (!kept.isEmpty() && showsOurs()) {
        const auto valid = GSettingsKeys::valid(schemaId_, keys_, kept, rejected);
        for (const char* key : keys_) {
            if (!has(key)) continue;
            const auto it = valid.find(QString::fromUtf8(key));
            // A key that was rejected or is absent from the kept record becomes null, so restore()
            // will reset it.
            saved.insert(QString::fromUtf8(key),
                         it != valid.end() && it->second ? QJsonValue(*it->second) : QJsonValue());
        }
        return QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact));
    }
    const bool ours = showsOurs(); // left by a run that lost its record: not the user's
    for (const char* key : keys_) {
        if (!has(key)) continue;
        // This gives null for a key the user never set, where g_settings_get_value() would give
        // the default, and putting that back would fix it as the user's choice. With ours showing,
        // every key is saved as null and the desktop's defaults come back.
        GVariant* user = ours ? nullptr : g_settings_get_user_value(gs(settings_), key);
        if (!user) {
            saved.insert(QString::fromUtf8(key), QJsonValue());
            continue;
        }
        saved.insert(QString::fromUtf8(key), printed(user));
        g_variant_unref(user);
    }
    return QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact));
}

bool GSettingsKeys::setStrings(const std::vector<std::pair<const char*, QString>>& values) {
    if (!settings_) return false;
    // All keys are checked before the first is written, so a missing one leaves the desktop as it
    // was.
    for (const auto& [key, value] : values)
        if (!has(key)) return false;
    // Writes are held back until the apply below, so the desktop gets the picture and its fit
    // together.
    g_settings_delay(gs(settings_));
    bool ok = true;
    // The call stands before the test of ok, so one refused key does not keep the others from
    // being set.
    for (const auto& [key, value] : values)
        ok = g_settings_set_string(gs(settings_), key, value.toUtf8().constData()) && ok;
    g_settings_apply(gs(settings_));
    // Waits until the writes have been handed to the backend, which otherwise happens later and
    // could be lost if the process ended.
    g_settings_sync();
    return ok;
}

bool GSettingsKeys::restore(const QString& kept, QStringList* rejected) {
    if (!settings_) return false;
    if (!showsOurs()) return true; // the user has chosen another since
    const auto valid = GSettingsKeys::valid(schemaId_, keys_, kept, rejected);
    bool ok = true;
    // All at once (one change for dconf): a run killed half way leaves our picture and
    // so the whole of it for the next start, never the user's picture with our fit.
    g_settings_delay(gs(settings_));
    for (const char* key : keys_) {
        if (!has(key)) continue;
        const auto it = valid.find(QString::fromUtf8(key));
        // Null, rejected and absent keys all end in a reset, so an unreadable record still takes
        // our picture away and brings the defaults back.
        if (it == valid.end() || !it->second) {
            g_settings_reset(gs(settings_), key);
            continue;
        }
        GSettingsSchemaKey* k = g_settings_schema_get_key(schemaOf(schema_), key);
        const QByteArray text = it->second->toUtf8();
        // The text was printed by valid() from a value that had passed its checks, so it is parsed
        // again with the same key's type.
        GVariant* v = g_variant_parse(g_settings_schema_key_get_value_type(k), text.constData(), nullptr, nullptr,
                                      nullptr);
        g_settings_schema_key_unref(k);
        ok = v && g_settings_set_value(gs(settings_), key, v) && ok; // takes the floating ref
    }
    g_settings_apply(gs(settings_));
    g_settings_sync();
    return ok;
}

} // namespace snihoviia
