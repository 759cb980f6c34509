// Several screens side by side: Xorg with the dummy video driver, one RandR output
// per screen. Xvfb and Xephyr take RandR monitors but never list them, so Qt would
// see one screen there.
#include "Desktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace snihoviia::test {

namespace {

bool executableInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

bool dummyDriverInstalled() {
    for (const char* dir : {"/usr/lib/xorg/modules/drivers", "/usr/lib64/xorg/modules/drivers",
                            "/usr/local/lib/xorg/modules/drivers"})
        if (access((std::string(dir) + "/dummy_drv.so").c_str(), R_OK) == 0) return true;
    return false;
}

std::string output(int index) { return "DUMMY" + std::to_string(index); }

// One mode for every screen, named by its size; blanking as in common 60 Hz modes.
std::string modeName(QSize s) {
    return std::to_string(s.width()) + "x" + std::to_string(s.height()) + "_test";
}

std::vector<std::string> newModeCommand(QSize s) {
    const int w = s.width(), h = s.height();
    const int htotal = w + 408, vtotal = h + 42;
    const double mhz = htotal * double(vtotal) * 60 / 1e6;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%.2f", mhz);
    auto n = [](int v) { return std::to_string(v); };
    return {"xrandr", "--newmode", modeName(s), clock, n(w), n(w + 48), n(w + 160), n(htotal),
            n(h), n(h + 1), n(h + 4), n(vtotal), "+hsync", "+vsync"};
}

} // namespace

std::vector<std::string> Desktop::xorgCommand(const Options& options) {
    if (geteuid() != 0) {
        skipReason_ = "several screens need Xorg with the dummy video driver, which needs root";
        return {};
    }
    if (!executableInPath("Xorg") || !dummyDriverInstalled()) {
        skipReason_ = "several screens need Xorg with the dummy video driver "
                      "(xserver-xorg-core, xserver-xorg-video-dummy)";
        return {};
    }
    // Room for the screens in any arrangement of them, at 4 bytes a pixel.
    const int n = options.screens;
    const long width = long(options.size.width()) * n, height = long(options.size.height()) * n;
    const long videoRamKb = std::max(256000L, width * height * 4 / 1024 + 1);
    const std::string conf = dir_ + "/xorg.conf";
    std::ofstream(conf) << "Section \"ServerFlags\"\n"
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
    // An empty folder of snippets, so that the system's own stay out.
    const std::string snippets = dir_ + "/xorg.conf.d";
    mkdir(snippets.c_str(), 0755);
    return {"Xorg", "-config", conf, "-configdir", snippets, "-logfile", dir_ + "/xorg.log",
            "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts"};
}

bool Desktop::setUpScreens() {
    const QSize size = options_.size;
    if (run(newModeCommand(size)) != 0) return false;
    std::vector<std::string> place{"xrandr"};
    for (int i = 0; i < options_.screens; ++i) {
        if (run({"xrandr", "--addmode", output(i), modeName(size)}) != 0) return false;
        const QRect g = initialScreen(i);
        place.insert(place.end(), {"--output", output(i), "--mode", modeName(size), "--pos",
                                   std::to_string(g.x()) + "x" + std::to_string(g.y())});
        if (i == 0) place.push_back("--primary");
    }
    if (run(place) != 0) return false;
    return rootSize() == QSize(size.width() * options_.screens, size.height());
}

QRect Desktop::initialScreen(int index) const {
    const QSize s = options_.size;
    return QRect(QPoint(index * s.width(), 0), s);
}

bool Desktop::switchScreenOff(int index) {
    // xrandr also shrinks the root window to the screens left.
    return changeScreens({"xrandr", "--output", output(index), "--off"});
}

bool Desktop::placeScreen(int index, QPoint topLeft) {
    return changeScreens({"xrandr", "--output", output(index), "--mode", modeName(options_.size),
                          "--pos", std::to_string(topLeft.x()) + "x" + std::to_string(topLeft.y())});
}

bool Desktop::changeScreens(const std::vector<std::string>& xrandr) {
    const size_t seen = compositorRootSizes().size();
    if (run(xrandr) != 0) return false;
    return compositorFollows(seen, rootSize());
}

// The root sizes the compositor has reported taking on, oldest first.
std::vector<std::string> Desktop::compositorRootSizes() {
    std::ifstream log(dir_ + "/picom.log");
    const std::string mark = "Root configuration changed, new geometry: ";
    std::vector<std::string> sizes;
    for (std::string line; std::getline(log, line);)
        if (const size_t at = line.find(mark); at != std::string::npos)
            sizes.push_back(line.substr(at + mark.size()));
    return sizes;
}

// picom 9.1 now and then misses the root window's change of size when it comes
// while it is still taking on newly mapped windows; it then paints only the old
// area, and a screen that grew or moved stays unpainted whatever the program
// draws. Tests change screens once the program's windows are on screen; this
// says so when the compositor missed it anyway.
bool Desktop::compositorFollows(size_t seenBefore, QSize root) {
    if (compositor_ <= 0) return true;
    const std::string want = std::to_string(root.width()) + "x" + std::to_string(root.height());
    const bool followed = waitFor(
        [&] {
            const auto sizes = compositorRootSizes();
            return std::find(sizes.begin() + long(std::min(seenBefore, sizes.size())),
                             sizes.end(), want) != sizes.end();
        },
        3);
    if (!followed)
        std::fprintf(stderr, "the compositor did not take on the root size %s (see %s/picom.log)\n",
                     want.c_str(), dir_.c_str());
    return followed;
}

QSize Desktop::rootSize() {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr);
    const QSize s = g ? QSize(g->width, g->height) : QSize();
    std::free(g);
    return s;
}

} // namespace snihoviia::test
