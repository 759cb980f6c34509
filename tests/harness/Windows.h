#pragma once

#include "windows/ScriptedWindowSource.h"

namespace snihoviia::test {

// A plain normal-layer window of another process, as the tracker and scene tests script them.
inline RawWindow win(uint32_t id, double x, double y, double w, double h) {
    return ScriptedWindowSource::window(id, x, y, w, h);
}

} // namespace snihoviia::test
