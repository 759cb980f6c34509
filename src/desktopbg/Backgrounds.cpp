/*
 * Picks the background object by the kind's name; lxqt alone is given the window's arguments, an
 * empty list without a window, and an unknown kind gives null.
 */
#include "Backgrounds.h"

namespace snihoviia {

std::unique_ptr<DesktopBackground> makeBackground(const QString& kind, const DesktopWindow* window) {
    if (kind == u"xfce") return xfceBackground();
    if (kind == u"mate") return mateBackground();
    if (kind == u"cinnamon") return cinnamonBackground();
    if (kind == u"gnome") return gnomeBackground();
    if (kind == u"lxqt") return lxqtBackground(window ? window->arguments : QStringList());
    if (kind == u"plasma") return plasmaBackground();
    return nullptr;
}

} // namespace snihoviia
