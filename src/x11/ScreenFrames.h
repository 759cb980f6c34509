#pragma once

#include <QRect>
#include <QString>

#include <map>

class QScreen;

namespace snihoviia {

// Where the X server has each screen now. Qt 6.4 keeps a QScreen's old place when a
// RandR 1.5 monitor moves while another one goes (the first of two screens switched
// off moves the second one to the origin): windows placed by it, and the window
// list mapped by it, would lie beside the screen. Main thread only.
class ScreenFrames {
public:
    // The server's active monitors; none off X11 or without RandR 1.5.
    static ScreenFrames read();

    // The screen in the units of QScreen::geometry(): the server's top-left corner
    // (Qt keeps a screen's corner in both units) and its size divided by the
    // screen's scale. Qt's own geometry for a screen the server does not list.
    QRect frame(const QScreen* screen) const;
    // The same in device pixels.
    QRect native(const QScreen* screen) const;

private:
    std::map<QString, QRect> monitors_; // device pixels, by monitor name
};

} // namespace snihoviia
