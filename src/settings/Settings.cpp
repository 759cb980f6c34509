#include "Settings.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace snihoviia {

namespace {

const QString savedDesktopBackgroundKey = QStringLiteral("savedDesktopBackground");

QString keyOf(SettingId id) {
    const auto k = settingKey(id).key;
    return QString::fromLatin1(k.data(), static_cast<qsizetype>(k.size()));
}

std::optional<bool> parseBool(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    const QString s = v.toString().trimmed().toLower();
    if (s == u"true" || s == u"1") return true;
    if (s == u"false" || s == u"0") return false;
    return std::nullopt;
}

// A value that is not a finite number reads as missing: one NaN density would
// otherwise poison every flake of every scene.
std::optional<double> parseDouble(const QVariant& v) {
    bool ok = false;
    double d = 0;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        d = v.toDouble(&ok);
        break;
    case QMetaType::QString:
        d = v.toString().trimmed().toDouble(&ok);
        break;
    default:
        return std::nullopt;
    }
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<QString> parseString(const QVariant& v) {
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

} // namespace

Settings& Settings::shared() {
    static Settings instance(userStorePath());
    return instance;
}

QString Settings::userStorePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/snihoviia/snihoviia.ini");
}

Settings::Settings() = default;

Settings::Settings(const QString& iniPath) {
    open(iniPath);
    readAll();
}

Settings::~Settings() = default;

void Settings::readAll() {
    savedDesktopBackground_ = parseString(d_->value(savedDesktopBackgroundKey)).value_or(QString());
    // Missing or unreadable keys keep the registered default the fields start with.
    for (const auto& k : settingKeys) {
        const auto v = d_->value(keyOf(k.id));
        switch (k.kind) {
        case SettingKind::Bool:
            *boolField(k.id) = parseBool(v).value_or(k.boolDefault);
            break;
        case SettingKind::Double:
            *doubleField(k.id) = parseDouble(v).value_or(k.doubleDefault);
            break;
        case SettingKind::String:
            *stringField(k.id) = parseString(v).value_or(QString::fromUtf8(
                k.stringDefault.data(), static_cast<qsizetype>(k.stringDefault.size())));
            break;
        }
    }
}

bool* Settings::boolField(SettingId id) {
    switch (id) {
    case SettingId::enabled: return &enabled_;
    case SettingId::pileWindows: return &pileWindows_;
    case SettingId::pileBottom: return &pileBottom_;
    case SettingId::garlands: return &garlands_;
    case SettingId::fir: return &fir_;
    case SettingId::fireplace: return &fireplace_;
    case SettingId::eco: return &eco_;
    default: return nullptr;
    }
}

double* Settings::doubleField(SettingId id) {
    switch (id) {
    case SettingId::rate: return &rate_;
    case SettingId::wind: return &wind_;
    case SettingId::size: return &size_;
    case SettingId::fireVolume: return &fireVolume_;
    default: return nullptr;
    }
}

QString* Settings::stringField(SettingId id) {
    switch (id) {
    case SettingId::wallpaper: return &wallpaper_;
    case SettingId::customWallpaper: return &customWallpaper_;
    default: return nullptr;
    }
}

QVariant Settings::valueOf(SettingId id) {
    switch (settingKey(id).kind) {
    case SettingKind::Bool: return *boolField(id);
    case SettingKind::Double: return *doubleField(id);
    case SettingKind::String: return *stringField(id);
    }
    return {};
}

void Settings::write(SettingId id) {
    if (!d_) return;
    if (reopen_) {
        reopen_ = false;
        open(d_->fileName());
    }
    const auto bit = [](SettingId k) { return std::uint32_t(1) << static_cast<int>(k); };
    unsaved_ |= bit(id);
    // Every value the file still lacks goes with this write: the last failed ones too.
    for (const auto& k : settingKeys)
        if (unsaved_ & bit(k.id)) d_->setValue(keyOf(k.id), valueOf(k.id));
    // Hand the change to the file now: a session that ends by killing us must not
    // lose the last toggle. QSettings writes a new file beside the old one and renames
    // it over it (atomic sync, asked for in open()), so a failed write leaves the old
    // file whole.
    d_->sync();
    if (d_->status() != QSettings::AccessError) {
        unsaved_ = 0;
        reported_ = 0;
        return;
    }
    for (const auto& k : settingKeys) {
        if (!(unsaved_ & bit(k.id)) || (reported_ & bit(k.id))) continue;
        reported_ |= bit(k.id);
        std::fprintf(stderr,
                     "snihoviia: cannot save the setting \"%s\" to %s (the file cannot be "
                     "written); it stays in effect and is saved with the next change\n",
                     std::string(k.key).c_str(), QFile::encodeName(d_->fileName()).constData());
    }
    std::fflush(stderr);
    // QSettings keeps its first error for good, one made now would meet the same one
    // reading the file: a fresh one at the next write tells whether that gets through.
    reopen_ = true;
}

void Settings::open(const QString& iniPath) {
    d_ = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    d_->setAtomicSyncRequired(true);
}

void Settings::setSavedDesktopBackground(const QString& v) {
    savedDesktopBackground_ = v;
    if (!d_) return;
    // Gone from the file when nothing waits to be put back.
    if (v.isEmpty()) d_->remove(savedDesktopBackgroundKey);
    else d_->setValue(savedDesktopBackgroundKey, v);
    d_->sync(); // before the desktop is touched: a crash right after must find it
}

void Settings::setBool(SettingId id, bool& field, bool v) {
    field = v;
    write(id);
}

void Settings::setDouble(SettingId id, double& field, double v) {
    field = v;
    write(id);
}

void Settings::setString(SettingId id, QString& field, const QString& v) {
    field = v;
    write(id);
}

bool Settings::assign(std::string_view field, const QString& text) {
    for (const auto& k : settingKeys) {
        if (k.field != field && k.key != field) continue;
        switch (k.kind) {
        case SettingKind::Bool: {
            const auto b = parseBool(QVariant(text));
            if (!b) return false;
            setBool(k.id, *boolField(k.id), *b);
            return true;
        }
        case SettingKind::Double: {
            // Passed through unchanged, nan and inf included: the scene must cope
            // with whatever number a store may hold.
            bool ok = false;
            const double d = text.trimmed().toDouble(&ok);
            if (!ok) return false;
            setDouble(k.id, *doubleField(k.id), d);
            return true;
        }
        case SettingKind::String:
            setString(k.id, *stringField(k.id), text);
            return true;
        }
    }
    return false;
}

} // namespace snihoviia
