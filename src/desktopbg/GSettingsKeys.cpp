// GLib first: its headers use names that Qt's keywords would replace.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include "GSettingsKeys.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace snihoviia {

namespace {

GSettings* gs(void* p) { return static_cast<GSettings*>(p); }
GSettingsSchema* schemaOf(void* p) { return static_cast<GSettingsSchema*>(p); }

} // namespace

GSettingsKeys::GSettingsKeys(const char* schema, std::vector<const char*> keys) : keys_(std::move(keys)) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* s = source ? g_settings_schema_source_lookup(source, schema, TRUE) : nullptr;
    if (!s) return;
    // Without dconf GLib keeps settings in memory: writes would seem to work and show nothing.
    GSettingsBackend* backend = g_settings_backend_get_default();
    const bool memory = std::strcmp(G_OBJECT_TYPE_NAME(backend), "GMemorySettingsBackend") == 0;
    g_object_unref(backend);
    if (memory) {
        g_settings_schema_unref(s);
        return;
    }
    schema_ = s;
    settings_ = g_settings_new_full(s, nullptr, nullptr);
}

GSettingsKeys::~GSettingsKeys() {
    if (settings_) g_object_unref(gs(settings_));
    if (schema_) g_settings_schema_unref(schemaOf(schema_));
}

bool GSettingsKeys::has(const char* key) const {
    return schema_ && g_settings_schema_has_key(schemaOf(schema_), key);
}

std::optional<QString> GSettingsKeys::save() const {
    if (!settings_) return std::nullopt;
    QJsonObject saved;
    for (const char* key : keys_) {
        if (!has(key)) continue;
        GVariant* user = g_settings_get_user_value(gs(settings_), key);
        if (!user) {
            saved.insert(QString::fromUtf8(key), QJsonValue());
            continue;
        }
        gchar* text = g_variant_print(user, FALSE);
        saved.insert(QString::fromUtf8(key), QString::fromUtf8(text));
        g_free(text);
        g_variant_unref(user);
    }
    return QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact));
}

bool GSettingsKeys::setString(const char* key, const QString& value) {
    if (!settings_ || !has(key)) return false;
    const bool ok = g_settings_set_string(gs(settings_), key, value.toUtf8().constData());
    g_settings_sync();
    return ok;
}

bool GSettingsKeys::restore(const QString& saved) {
    if (!settings_) return false;
    const QJsonObject o = QJsonDocument::fromJson(saved.toUtf8()).object();
    bool ok = true;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QByteArray key = it.key().toUtf8();
        if (!has(key.constData())) continue;
        if (it.value().isNull()) {
            g_settings_reset(gs(settings_), key.constData());
            continue;
        }
        GSettingsSchemaKey* k = g_settings_schema_get_key(schemaOf(schema_), key.constData());
        const GVariantType* type = g_settings_schema_key_get_value_type(k);
        const QByteArray text = it.value().toString().toUtf8();
        GVariant* v = g_variant_parse(type, text.constData(), nullptr, nullptr, nullptr);
        g_settings_schema_key_unref(k);
        if (!v) {
            ok = false;
            continue;
        }
        ok = g_settings_set_value(gs(settings_), key.constData(), v) && ok; // takes the floating ref
    }
    g_settings_sync();
    return ok;
}

} // namespace snihoviia
