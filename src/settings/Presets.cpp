/*
 * Supplies the snowfall presets, rounding with halves away from zero, and number text with a
 * decimal comma.
 */
#include "Presets.h"

#include "FixedText.h"
#include "SettingKeys.h"

#include <cmath>

namespace snihoviia {

const std::array<Preset, 3>& presets() {
    static const std::array<Preset, 3> list{{
        {QStringLiteral("Сніжок"), 22, 6, 45},
        {QStringLiteral("Снігопад"), settingKey(SettingId::rate).doubleDefault,
         settingKey(SettingId::wind).doubleDefault, settingKey(SettingId::size).doubleDefault},
        {QStringLiteral("Сніговія"), 100, 78, 40},
    }};
    return list;
}

double roundHalfAway(double x) {
    // Adding a full 0.5 would carry 0.49999999999999994 up to 1; this constant leaves it at 0,
    // while 0.5 still reaches 1.
    const double half = 0.49999999999999994;
    return std::trunc(x + std::copysign(half, x));
}

namespace {

QString fixedWithComma(double value, int digits) {
    return fixedText(value, digits).replace(u'.', u',');
}

} // namespace

QString decimalComma(double value, int digits) {
    // 2.0 gives "2", but 2.04 with one digit gives "2,0".
    if (roundHalfAway(value) == value) return fixedText(value, 0);
    return fixedWithComma(value, digits);
}

} // namespace snihoviia
