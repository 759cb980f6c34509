#pragma once
// Several screens side by side: Xorg with the dummy video driver, one RandR output
// per screen (Xvfb and Xephyr take RandR monitors but never list them, so Qt would
// see one screen there). Header-only, as Desktop.cpp is also built into other
// folders' tests on its own.

#include <QSize>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace snihoviia::test::xorg {

// Why this machine cannot run Xorg with the dummy driver; empty when it can.
inline std::string unavailableReason() {
    if (geteuid() != 0)
        return "several screens need Xorg with the dummy video driver, which needs root";
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    bool xorg = false;
    for (std::string dir; std::getline(dirs, dir, ':') && !xorg;)
        xorg = !dir.empty() && access((dir + "/Xorg").c_str(), X_OK) == 0;
    bool dummy = false;
    for (const char* dir : {"/usr/lib/xorg/modules/drivers", "/usr/lib64/xorg/modules/drivers",
                            "/usr/local/lib/xorg/modules/drivers"})
        dummy = dummy || access((std::string(dir) + "/dummy_drv.so").c_str(), R_OK) == 0;
    if (!xorg || !dummy)
        return "several screens need Xorg with the dummy video driver "
               "(xserver-xorg-core, xserver-xorg-video-dummy)";
    return {};
}

// The server's configuration: no input devices of its own (xdotool uses XTEST), no
// VT switching, room for `screens` screens of `size` in any arrangement, 4 bytes a
// pixel.
inline std::string config(QSize size, int screens) {
    const long width = long(size.width()) * screens, height = long(size.height()) * screens;
    const long videoRamKb = std::max(256000L, width * height * 4 / 1024 + 1);
    std::ostringstream s;
    s << "Section \"ServerFlags\"\n"
         "    Option \"AutoAddDevices\" \"false\"\n"
         "    Option \"AutoEnableDevices\" \"false\"\n"
         "    Option \"DontVTSwitch\" \"true\"\n"
         "EndSection\n"
         "Section \"Device\"\n"
         "    Identifier \"dummy\"\n"
         "    Driver \"dummy\"\n"
         "    VideoRam " << videoRamKb << "\n"
         "EndSection\n"
         "Section \"Monitor\"\n"
         "    Identifier \"monitor\"\n"
         "    HorizSync 5.0-1000.0\n"
         "    VertRefresh 5.0-200.0\n"
         "EndSection\n"
         "Section \"Screen\"\n"
         "    Identifier \"screen\"\n"
         "    Device \"dummy\"\n"
         "    Monitor \"monitor\"\n"
         "    DefaultDepth 24\n"
         "    SubSection \"Display\"\n"
         "        Depth 24\n"
         "        Virtual " << width << " " << height << "\n"
         "    EndSubSection\n"
         "EndSection\n";
    return s.str();
}

inline std::string output(int index) { return "DUMMY" + std::to_string(index); }

inline std::string position(int x, int y) { return std::to_string(x) + "x" + std::to_string(y); }

// One mode for every screen, named by its size; blanking as in common 60 Hz modes.
inline std::string modeName(QSize s) { return position(s.width(), s.height()) + "_test"; }

inline std::vector<std::string> newModeCommand(QSize s) {
    const int w = s.width(), h = s.height();
    const int htotal = w + 408, vtotal = h + 42;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%.2f", htotal * double(vtotal) * 60 / 1e6); // MHz
    auto n = [](int v) { return std::to_string(v); };
    return {"xrandr", "--newmode", modeName(s), clock, n(w), n(w + 48), n(w + 160), n(htotal),
            n(h), n(h + 1), n(h + 4), n(vtotal), "+hsync", "+vsync"};
}

// The root sizes picom (run with --log-level=info) reports taking on, oldest first.
inline std::vector<std::string> compositorRootSizes(const std::string& picomLog) {
    std::ifstream log(picomLog);
    const std::string mark = "Root configuration changed, new geometry: ";
    std::vector<std::string> sizes;
    for (std::string line; std::getline(log, line);)
        if (const size_t at = line.find(mark); at != std::string::npos)
            sizes.push_back(line.substr(at + mark.size()));
    return sizes;
}

} // namespace snihoviia::test::xorg
