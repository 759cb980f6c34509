#pragma once

#include <QString>

namespace snihoviia {

// "%.Nf" as the C library formats it: from the exact binary value, so a tie such as
// 0.25 rounds to even (0.2), and with a full stop whatever locale the user has.
// QString::asprintf rounds such ties away from zero. `decimals` is 0 to 17.
QString fixedText(double value, int decimals);

} // namespace snihoviia
