#pragma once

#include <QStringList>

#include <optional>

namespace snihoviia {

// The WAV path given after the first "--fire-test" in `args`: the next argument,
// unless there is none or it begins with "--".
std::optional<QString> fireTestPath(const QStringList& args);

// Runs the 20 s fire self test for a command line holding "--fire-test": prints its
// line to standard output, flushes, and returns the exit status (0).
int runFireTest(const QStringList& args);

} // namespace snihoviia
