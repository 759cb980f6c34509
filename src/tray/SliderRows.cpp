/*
 * Defines the four menu sliders as data and converts between knob positions, stored settings and
 * display text. A Slider reaches its setting through member pointers, so store() and stored()
 * serve all four without knowing which one they handle.
 */
#include "SliderRows.h"

#include "settings/FixedText.h"
#include "settings/Presets.h"
#include "settings/Settings.h"

#include <cmath>

namespace snihoviia {

namespace sliders {
const Slider density{QStringLiteral("Густина"), 5, 100, 1, &Settings::rate, &Settings::setRate, percentText};
const Slider wind{QStringLiteral("Вітер"), -100, 100, 2, &Settings::wind, &Settings::setWind, windText};
const Slider size{QStringLiteral("Розмір сніжинок"), 0, 100, 5, &Settings::size, &Settings::setSize, sizeText};
const Slider volume{QStringLiteral("Гучність каміну"), 0, 100, 1, &Settings::fireVolume,
                    &Settings::setFireVolume, percentText};
} // namespace sliders

double Slider::snap(double v) const { return roundHalfAway(v / step) * step; }

double Slider::stored(const Settings& settings) const { return (settings.*get)(); }

// Snapping does not clamp to min and max. The returned value is the snapped one passed to the
// setter, so a caller can show it without reading back.
double Slider::store(Settings& settings, double v) const {
    const double s = snap(v);
    (settings.*set)(s);
    return s;
}

QString windText(double wind) {
    const double speed = std::fabs(wind) / 100 * 12;
    const double rounded = roundHalfAway(speed * 2) / 2;
    // With steps of 2, wind 2 gives 0.24 m/s and rounds to calm, while 4 gives 0.48 and shows as
    // 0.5.
    if (!(rounded >= 0.5)) return QStringLiteral("штиль");
    const QString arrow = wind >= 0 ? QStringLiteral("→ ") : QStringLiteral("← ");
    return arrow + decimalComma(rounded, 1) + QStringLiteral(" м/с");
}

QString sizeText(double size) {
    // The range 0 to 100 maps to 0.55 to 1.75; 70 gives 1.39, shown as ×1,4.
    const double factor = size / 100 * 1.2 + 0.55;
    return QStringLiteral("×") + fixedText(factor, 1).replace(u'.', u',');
}

QString percentText(double value) {
    // + 0.0 turns a cut -0.5 into 0, not "-0".
    const double cut = std::trunc(value) + 0.0;
    return QString::number(cut, 'f', 0) + QStringLiteral(" %");
}

} // namespace snihoviia
