#include "Presets.h"

#include <cmath>
#include <cstdio>
#include <limits>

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

// printf-style fixed-point text with a comma instead of the full stop; the C
// formatter is locale-independent here because the program never calls setlocale
// for numbers.
QString fixedWithComma(double value, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    return QString::fromLatin1(buf).replace(u'.', u',');
}

} // namespace

QString decimalComma(double value, int digits) {
    if (roundHalfAway(value) == value) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return QString::fromLatin1(buf);
    }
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
