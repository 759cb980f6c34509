#include "FixedText.h"

#include <algorithm>
#include <charconv>

namespace snihoviia {

QString fixedText(double value, int decimals) {
    char buf[340]; // a finite double's 309 integer digits, sign, point and 17 decimals
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                 std::clamp(decimals, 0, 17));
    return QString::fromLatin1(buf, r.ec == std::errc() ? r.ptr - buf : 0);
}

} // namespace snihoviia
