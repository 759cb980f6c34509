#pragma once

#include "SettingKeys.h"

#include <QString>

#include <cstdint>
#include <memory>

class QSettings;

namespace snihoviia {

// Every user choice, held in memory for cheap per-frame reads and written to the
// per-user store the moment it changes. A Settings without a store lives in memory
// only (the simulator and unit tests use that).
class Settings {
public:
    // The program's instance, over the user's config folder; created on first use.
    static Settings& shared();

    // Memory only: registered defaults, nothing persisted.
    Settings();
    // Over an INI file at the given path; reads every key at once. A write that does
    // not reach the file says so on standard error, once per key, keeps the value in
    // memory and is tried again with the next write.
    explicit Settings(const QString& iniPath);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    bool enabled() const { return enabled_; }
    double rate() const { return rate_; }
    double wind() const { return wind_; }
    double size() const { return size_; }
    bool pileWindows() const { return pileWindows_; }
    bool pileBottom() const { return pileBottom_; }
    bool garlands() const { return garlands_; }
    bool fir() const { return fir_; }
    bool fireplace() const { return fireplace_; }
    double fireVolume() const { return fireVolume_; }
    bool eco() const { return eco_; }
    const QString& wallpaper() const { return wallpaper_; }
    const QString& customWallpaper() const { return customWallpaper_; }

    void setEnabled(bool v) { setBool(SettingId::enabled, enabled_, v); }
    void setRate(double v) { setDouble(SettingId::rate, rate_, v); }
    void setWind(double v) { setDouble(SettingId::wind, wind_, v); }
    void setSize(double v) { setDouble(SettingId::size, size_, v); }
    void setPileWindows(bool v) { setBool(SettingId::pileWindows, pileWindows_, v); }
    void setPileBottom(bool v) { setBool(SettingId::pileBottom, pileBottom_, v); }
    void setGarlands(bool v) { setBool(SettingId::garlands, garlands_, v); }
    void setFir(bool v) { setBool(SettingId::fir, fir_, v); }
    void setFireplace(bool v) { setBool(SettingId::fireplace, fireplace_, v); }
    void setFireVolume(double v) { setDouble(SettingId::fireVolume, fireVolume_, v); }
    void setEco(bool v) { setBool(SettingId::eco, eco_, v); }
    void setWallpaper(const QString& v) { setString(SettingId::wallpaper, wallpaper_, v); }
    void setCustomWallpaper(const QString& v) {
        setString(SettingId::customWallpaper, customWallpaper_, v);
    }

    // The user's own desktop background as kept here by earlier versions (it has a file
    // of its own now): read once to move it there, then emptied. Not in the key table.
    const QString& savedDesktopBackground() const { return savedDesktopBackground_; }
    void setSavedDesktopBackground(const QString& v);

    // Assigns a value given as text ("true", "55", a path), as the simulator's
    // --set switches do. False when the name is unknown or the text does not parse.
    bool assign(std::string_view field, const QString& text);

    // Where the program's own store lives (…/snihoviia/snihoviia.ini under the config folder).
    static QString userStorePath();

private:
    void readAll();
    bool* boolField(SettingId id);
    double* doubleField(SettingId id);
    QString* stringField(SettingId id);
    void setBool(SettingId id, bool& field, bool v);
    void setDouble(SettingId id, double& field, double v);
    void setString(SettingId id, QString& field, const QString& v);
    void write(SettingId id);
    void open(const QString& iniPath);
    QVariant valueOf(SettingId id);

    std::unique_ptr<QSettings> d_;
    std::uint32_t unsaved_ = 0;  // keys whose value the file lacks, one bit per SettingId
    std::uint32_t reported_ = 0; // of those, the ones already reported
    bool reopen_ = false;        // the last write failed: the next one starts a fresh QSettings
    bool enabled_ = settingKey(SettingId::enabled).boolDefault;
    double rate_ = settingKey(SettingId::rate).doubleDefault;
    double wind_ = settingKey(SettingId::wind).doubleDefault;
    double size_ = settingKey(SettingId::size).doubleDefault;
    bool pileWindows_ = settingKey(SettingId::pileWindows).boolDefault;
    bool pileBottom_ = settingKey(SettingId::pileBottom).boolDefault;
    bool garlands_ = settingKey(SettingId::garlands).boolDefault;
    bool fir_ = settingKey(SettingId::fir).boolDefault;
    bool fireplace_ = settingKey(SettingId::fireplace).boolDefault;
    double fireVolume_ = settingKey(SettingId::fireVolume).doubleDefault;
    bool eco_ = settingKey(SettingId::eco).boolDefault;
    QString wallpaper_;
    QString customWallpaper_;
    QString savedDesktopBackground_;
};

} // namespace snihoviia
