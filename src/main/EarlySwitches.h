#pragma once

#include <QStringList>

#include <optional>

namespace snihoviia {

// The switches that run a self test, print its result and end the program before
// anything else is built ("--fire-test", then "--garland-test"). They need no
// display. Gives the exit status when one of them ran.
std::optional<int> runEarlySwitches(const QStringList& args);

} // namespace snihoviia
