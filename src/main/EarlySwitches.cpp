#include "EarlySwitches.h"

namespace snihoviia {

std::optional<int> runEarlySwitches(const QStringList& args) {
    // "--fire-test" and then "--garland-test" are handled here, in that order, once
    // the fireplace and garland libraries provide their self tests.
    (void)args;
    return std::nullopt;
}

} // namespace snihoviia
