#pragma once

#include "WinInfo.h"

namespace snihoviia {

// A window source whose list, button and clock are set by hand: tests and the
// simulator drive the tracker with it.
class ScriptedWindowSource : public WindowSource {
public:
    std::optional<std::vector<RawWindow>> list = std::vector<RawWindow>{};
    bool button = false;
    double clock = 0;
    DesktopState state;
    int readCount = 0;

    std::optional<std::vector<RawWindow>> readWindows() override {
        ++readCount;
        return list;
    }
    bool leftButtonDown() override { return button; }
    double uptime() override { return clock; }
    DesktopState desktop() const override { return state; }

    // A plain normal-layer window of another process.
    static RawWindow window(uint32_t id, double x, double y, double w, double h,
                            int32_t pid = 4242) {
        RawWindow r;
        r.number = id;
        r.ownerPid = pid;
        r.layer = layer::normal;
        r.bounds = QRectF(x, y, w, h);
        return r;
    }
};

} // namespace snihoviia
