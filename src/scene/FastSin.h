#pragma once

#include <cmath>

namespace snihoviia {

// sin(x) to within 1e-7 for the flakes' sway, several times cheaper than the C
// library's for the large arguments (frequency × uptime) the frame loop passes.
inline double fastSin(double x) {
    constexpr double twoPi = 6.283185307179586;
    constexpr double pi = 3.141592653589793;
    constexpr double halfPi = 1.5707963267948966;
    x -= twoPi * std::nearbyint(x / twoPi); // [-π, π]
    if (x > halfPi) x = pi - x;
    else if (x < -halfPi) x = -pi - x;
    const double x2 = x * x;
    // Taylor series to x¹³: the remainder on [-π/2, π/2] is below 7e-10.
    return x * (1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 +
                x2 * (-1.0 / 39916800 + x2 * (1.0 / 6227020800)))))));
}

} // namespace snihoviia
