#pragma once

#include <QStringList>

#include <optional>

namespace snihoviia {

// The switches that end the program before anything else is built: the self tests
// "--fire-test", then "--garland-test", then "--help" (or "-h") and "--version".
// They need no display. Gives the exit status when one of them ran.
std::optional<int> runEarlySwitches(const QStringList& args);

// The usage text "--help" prints: every switch on one line.
QString helpText();

} // namespace snihoviia
