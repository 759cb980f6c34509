#include "Presets.h"

#include "FixedText.h"

#include <cmath>

namespace snihoviia {

const std::array<Preset, 3>& presets() {
    static const std::array<Preset, 3> list{{
        {QStringLiteral("Сніжок"), 22, 6, 45},
        {QStringLiteral("Снігопад"), 55, 18, 70},
        {QStringLiteral("Сніговія"), 100, 78, 40},
    }};
    return list;
}

double roundHalfAway(double x) {
    const double half = 0.49999999999999994;
    return std::trunc(x + std::copysign(half, x));
}

namespace {

QString fixedWithComma(double value, int digits) {
    return fixedText(value, digits).replace(u'.', u',');
}

} // namespace

QString decimalComma(double value, int digits) {
    if (roundHalfAway(value) == value) return fixedText(value, 0);
    return fixedWithComma(value, digits);
}

QString windText(double wind) {
    const double speed = std::fabs(wind) / 100 * 12;
    const double rounded = roundHalfAway(speed * 2) / 2;
    if (!(rounded >= 0.5)) return QStringLiteral("штиль");
    const QString arrow = wind >= 0 ? QStringLiteral("→ ") : QStringLiteral("← ");
    return arrow + decimalComma(rounded, 1) + QStringLiteral(" м/с");
}

QString sizeText(double size) {
    const double factor = size / 100 * 1.2 + 0.55;
    return QStringLiteral("×") + fixedWithComma(factor, 1);
}

QString percentText(double value) {
    // + 0.0 turns a cut -0.5 into 0, not "-0".
    const double cut = std::trunc(value) + 0.0;
    return QString::number(cut, 'f', 0) + QStringLiteral(" %");
}

} // namespace snihoviia
