#include "EarlySwitches.h"

#include "fireplace/FireTest.h"
#include "garland/GarlandTest.h"

namespace snihoviia {

std::optional<int> runEarlySwitches(const QStringList& args) {
    if (args.contains(QStringLiteral("--fire-test"))) return runFireTest(args);
    // The sheet's path is required; taken as it stands, even when it begins with "--".
    const auto at = args.indexOf(QStringLiteral("--garland-test"));
    if (at >= 0 && at + 1 < args.size()) return runGarlandTest(args[at + 1]);
    return std::nullopt;
}

} // namespace snihoviia
