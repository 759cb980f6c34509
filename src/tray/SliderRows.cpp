#include "SliderRows.h"

#include "settings/Presets.h"
#include "settings/Settings.h"

namespace snihoviia {

const std::array<SliderSetup, 4>& sliderSetups() {
    static const std::array<SliderSetup, 4> specs{{
        {SliderKind::density, QStringLiteral("Густина"), 5, 100},
        {SliderKind::wind, QStringLiteral("Вітер"), -100, 100},
        {SliderKind::size, QStringLiteral("Розмір сніжинок"), 0, 100},
        {SliderKind::volume, QStringLiteral("Гучність каміну"), 0, 100},
    }};
    return specs;
}

const SliderSetup& sliderSetup(SliderKind kind) { return sliderSetups()[static_cast<int>(kind)]; }

double snapSlider(SliderKind kind, double v) {
    switch (kind) {
    case SliderKind::wind:
        return roundHalfAway(v / 2) * 2;
    case SliderKind::size:
        return roundHalfAway(v / 5) * 5;
    case SliderKind::density:
    case SliderKind::volume:
        break;
    }
    return roundHalfAway(v);
}

QString sliderText(SliderKind kind, double stored) {
    switch (kind) {
    case SliderKind::wind:
        return windText(stored);
    case SliderKind::size:
        return sizeText(stored);
    case SliderKind::density:
    case SliderKind::volume:
        break;
    }
    return percentText(stored);
}

double storedValue(const Settings& settings, SliderKind kind) {
    switch (kind) {
    case SliderKind::density:
        return settings.rate();
    case SliderKind::wind:
        return settings.wind();
    case SliderKind::size:
        return settings.size();
    case SliderKind::volume:
        break;
    }
    return settings.fireVolume();
}

double storeSlider(Settings& settings, SliderKind kind, double v) {
    const double s = snapSlider(kind, v);
    switch (kind) {
    case SliderKind::density:
        settings.setRate(s);
        break;
    case SliderKind::wind:
        settings.setWind(s);
        break;
    case SliderKind::size:
        settings.setSize(s);
        break;
    case SliderKind::volume:
        settings.setFireVolume(s);
        break;
    }
    return s;
}

} // namespace snihoviia
