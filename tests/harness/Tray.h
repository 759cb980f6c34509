#pragma once

#include "Desktop.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <string>
#include <sys/types.h>

namespace snihoviia::test {

// The windows and pictures a tray test looks for on a Desktop.

// Mapped windows of the program (WM_CLASS "snihoviia"), in root coordinates.
struct ProgramWindow {
    xcb_window_t id;
    QRect rect;
    bool topLevel;        // a child of the root window (not embedded in a tray)
    bool overrideRedirect;
};
std::vector<ProgramWindow> programWindows(Desktop& desk);
// The icon embedded in an XEmbed tray.
std::optional<QRect> embeddedIcon(Desktop& desk);
// The open popup menu or panel: a program window smaller than the screen, not embedded.
std::optional<QRect> openPopup(Desktop& desk);

// An open popup of another program (a tray host's own menu).
std::optional<QRect> foreignPopup(Desktop& desk);

// The rows of `img` inside `area` where a slider's filled groove starts near the row's
// left edge: one y per slider, top to bottom, with the x where the fill ends (the knob).
struct Groove {
    int y;
    int left;
    int knob;
};
std::vector<Groove> grooves(const QImage& img, QRect area);

// Bounding box of the pixels in `strip` that differ clearly from its top-left pixel.
std::optional<QRect> inkBox(const QImage& img, QRect strip);

// A private session bus for one test: dbus-daemon, ended by pid with the desktop. The
// services it starts on demand (xfconfd) get `env`.
struct SessionBus {
    SessionBus(Desktop& desk, const std::map<std::string, std::string>& env);
    std::string address;
};

// Presses, moves in steps and releases the left button, as a hand drags.
void drag(Desktop& desk, QPoint from, QPoint to);
void click(Desktop& desk, QPoint at, int button = 1);
void key(Desktop& desk, const std::vector<std::string>& keys);

} // namespace snihoviia::test
