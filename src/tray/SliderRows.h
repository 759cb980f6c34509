#pragma once

#include <QString>

namespace snihoviia {

class Settings;

// One slider of the status menu, one row each (SliderRows.cpp): its title, its range,
// the step a knob position snaps to, the setting it shows and the text beside it.
struct Slider {
    QString title;
    double min;
    double max;
    double step; // the stored value is a multiple of it, halves away from zero
    double (Settings::*get)() const;
    void (Settings::*set)(double);
    QString (*text)(double stored);

    // The stored value a knob position `v` becomes.
    double snap(double v) const;
    double stored(const Settings& settings) const;
    // Snaps `v`, stores it and gives the stored value.
    double store(Settings& settings, double v) const;
};

namespace sliders {
extern const Slider density, wind, size, volume;
} // namespace sliders

// Wind as metres per second to the nearest half, with a direction arrow ("→ 2 м/с"),
// or "штиль" when calm.
QString windText(double wind);
// Flake size as a multiplier with one decimal ("×1,4").
QString sizeText(double size);
// Density and volume: the value cut towards zero, then " %".
QString percentText(double value);

} // namespace snihoviia
