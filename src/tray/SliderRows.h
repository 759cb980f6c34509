#pragma once

#include <QString>

#include <array>

namespace snihoviia {

class Settings;

// The four slider rows of the status menu: what each shows, how a knob position
// snaps to the value stored, and the text beside it.
enum class SliderKind { density, wind, size, volume };

struct SliderSetup {
    SliderKind kind;
    QString title;
    double min;
    double max;
};

// In menu order: density, wind, size, then the fireplace volume.
const std::array<SliderSetup, 4>& sliderSetups();
const SliderSetup& sliderSetup(SliderKind kind);

// The stored value a knob position `v` becomes: density and volume to whole numbers,
// wind to even ones, size to multiples of 5 (halves away from zero).
double snapSlider(SliderKind kind, double v);
// The label beside a stored value ("55 %", "→ 2 м/с", "×1,4").
QString sliderText(SliderKind kind, double stored);

double storedValue(const Settings& settings, SliderKind kind);
// Snaps `v`, stores it and gives the stored value.
double storeSlider(Settings& settings, SliderKind kind, double v);

} // namespace snihoviia
