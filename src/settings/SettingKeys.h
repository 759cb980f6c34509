/*
 * Declares each persisted setting once, as a table row with its store name, value kind and
 * default. Lookup goes by position: a SettingId's number is the index of its row, so enum and
 * table must keep the same order. Settings walks the table to read, write and assign values, and
 * the middle preset takes its numbers from it.
 */
#pragma once

#include <array>
#include <string_view>

namespace snihoviia {

// The persisted settings, declared once: the store, the tests and the menu read this table.
enum class SettingKind { Bool, Double, String };

// Settings::write keeps one bit per id in a 32-bit mask, so ids must stay below 32.
enum class SettingId {
    enabled,
    rate,
    wind,
    size,
    pileWindows,
    pileBottom,
    garlands,
    fir,
    fireplace,
    fireVolume,
    eco,
    wallpaper,
    customWallpaper,
};

// Settings reads only the default that matches `kind`; the other two are fillers.
struct SettingKey {
    SettingId id;
    std::string_view field; // the property name
    std::string_view key;   // the name in the store ("pile" for pileWindows)
    SettingKind kind;
    bool boolDefault;
    double doubleDefault;
    std::string_view stringDefault;
};

inline constexpr std::array<SettingKey, 13> settingKeys{{
    {SettingId::enabled, "enabled", "enabled", SettingKind::Bool, true, 0, ""},
    {SettingId::rate, "rate", "rate", SettingKind::Double, false, 55.0, ""},
    {SettingId::wind, "wind", "wind", SettingKind::Double, false, 18.0, ""},
    {SettingId::size, "size", "size", SettingKind::Double, false, 70.0, ""},
    {SettingId::pileWindows, "pileWindows", "pile", SettingKind::Bool, true, 0, ""},
    {SettingId::pileBottom, "pileBottom", "pileBottom", SettingKind::Bool, true, 0, ""},
    {SettingId::garlands, "garlands", "garlands", SettingKind::Bool, true, 0, ""},
    {SettingId::fir, "fir", "fir", SettingKind::Bool, true, 0, ""},
    {SettingId::fireplace, "fireplace", "fireplace", SettingKind::Bool, false, 0, ""},
    {SettingId::fireVolume, "fireVolume", "fireVolume", SettingKind::Double, false, 60.0, ""},
    {SettingId::eco, "eco", "eco", SettingKind::Bool, true, 0, ""},
    {SettingId::wallpaper, "wallpaper", "wallpaper", SettingKind::String, false, 0, ""},
    {SettingId::customWallpaper, "customWallpaper", "customWallpaper", SettingKind::String, false, 0,
     ""},
}};

// The row's own `id` is not compared: rate is 1, so this returns the second row.
constexpr const SettingKey& settingKey(SettingId id) { return settingKeys[static_cast<int>(id)]; }

} // namespace snihoviia
