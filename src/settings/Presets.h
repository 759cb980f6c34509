#pragma once

#include <QString>

#include <array>

namespace snihoviia {

// A snowfall preset: sets density, wind and flake size at once.
struct Preset {
    QString title;
    double rate;
    double wind;
    double size;
};

// In menu order; a preset's index is its menu item's tag. Index 1 is the registered
// defaults, so a fresh installation shows it as active.
const std::array<Preset, 3>& presets();

// Halves away from zero: adds the largest double below one half with the value's
// sign, then drops the fraction.
double roundHalfAway(double x);

// A whole value as an integer ("3"), otherwise with `digits` decimals and a comma ("2,5").
QString decimalComma(double value, int digits = 1);

} // namespace snihoviia
