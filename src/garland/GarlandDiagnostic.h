#pragma once

#include <QString>

#include <cstdio>

namespace snihoviia {

// The "--garland-test" diagnostic: writes the garland test sheet to `path`, then times one
// 1440-point garland per variant (lights, fir, both) at scale 2, printing one flushed line
// per step to `out`. Needs no display. Returns the exit status, always 0.
int runGarlandTest(const QString& path, std::FILE* out = stdout);

} // namespace snihoviia
