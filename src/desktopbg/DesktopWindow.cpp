/*
 * Finds the X11 windows that draw the desktop and works out which desktop each belongs to.
 * desktopWindows() goes through the root window's list of managed windows, keeps those of the
 * desktop type and fills in what the window and /proc tell of the program. desktopKind() turns
 * that into a kind, and drawnDesktop() joins the two and stops at the first window whose kind is
 * known. Nothing is kept between calls, and every request waits for its reply.
 */
#include "DesktopWindow.h"

#include <QFile>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace snihoviia {

namespace {

// xcb allocates its replies with malloc, so they have to be released with free() and not with
// delete.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, Free>;

// The 0 lets the server create an atom nobody has named yet, so XCB_NONE comes back only when the
// request itself fails.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : XCB_NONE;
}

template <class T>
std::vector<T> values(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    // The limit counts 32-bit units: at most 4096 windows or atoms, or 16384 characters, are read.
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr));
    // A property that is not set has format 0 and ends here as an empty list; this also keeps the
    // cast below to items of the right width.
    if (!r || r->format != sizeof(T) * 8) return {};
    const auto* v = static_cast<const T*>(xcb_get_property_value(r.get()));
    // The length is in bytes: 12 bytes of window ids make three values.
    return std::vector<T>(v, v + xcb_get_property_value_length(r.get()) / static_cast<int>(sizeof(T)));
}

// The text of a /proc file of `pid`, or empty.
QByteArray procFile(std::uint32_t pid, const char* name) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(1 << 16);
}

void readProcess(DesktopWindow& w) {
    if (!w.pid) return;
    w.process = QString::fromLocal8Bit(procFile(w.pid, "comm")).trimmed();
    const QByteArray cmd = procFile(w.pid, "cmdline");
    // Each argument ends in a zero byte, so the split leaves an empty part at the end, which is
    // skipped along with arguments that are empty themselves.
    for (const QByteArray& a : cmd.split('\0'))
        if (!a.isEmpty()) w.arguments << QString::fromLocal8Bit(a);
}

// The desktop a program name or window class stands for.
QString kindOfName(const QString& name, const QStringList& arguments) {
    const QString n = name.toLower();
    if (n == u"xfdesktop") return QStringLiteral("xfce");
    if (n == u"caja") return QStringLiteral("mate");
    if (n == u"nemo-desktop" || n == u"nemo") return QStringLiteral("cinnamon");
    if (n == u"pcmanfm-qt") return QStringLiteral("lxqt");
    if (n == u"plasmashell") return QStringLiteral("plasma");
    if (n == u"nautilus") return QStringLiteral("gnome");
    // GNOME Shell's desktop icons run as a gjs program of their extension.
    if (n.startsWith(u"gjs") || n == u"ding")
        for (const QString& a : arguments)
            if (a.contains(u"ding@rastersoft.com") || a.contains(u"desktop-icons")) return QStringLiteral("gnome");
    return {};
}

QString kindOfSession(const QString& xdgCurrentDesktop) {
    // The variable may hold several names, and the first known one decides: ubuntu:GNOME passes
    // over ubuntu and gives gnome.
    for (const QString& part : xdgCurrentDesktop.split(u':', Qt::SkipEmptyParts)) {
        const QString p = part.toLower();
        if (p == u"xfce") return QStringLiteral("xfce");
        if (p == u"mate") return QStringLiteral("mate");
        if (p == u"x-cinnamon" || p == u"cinnamon") return QStringLiteral("cinnamon");
        if (p == u"lxqt") return QStringLiteral("lxqt");
        if (p == u"kde") return QStringLiteral("plasma");
        if (p == u"gnome") return QStringLiteral("gnome");
    }
    return {};
}

} // namespace

QString desktopKind(const DesktopWindow& w, const QString& xdgCurrentDesktop) {
    if (QString k = kindOfName(w.process, w.arguments); !k.isEmpty()) return k;
    // A program started under another name (a wrapper, a renamed binary) still names its class.
    for (const QString& part : w.wmClass.split(u'.', Qt::SkipEmptyParts))
        if (QString k = kindOfName(part, w.arguments); !k.isEmpty()) return k;
    // Nothing known by name: only a window without a program of its own to tell (no pid,
    // say a remote one) is taken for the session's desktop.
    if (w.process.isEmpty()) return kindOfSession(xdgCurrentDesktop);
    return {};
}

std::vector<DesktopWindow> desktopWindows(xcb_connection_t* c) {
    std::vector<DesktopWindow> out;
    if (!c || xcb_connection_has_error(c)) return out;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t list = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktop = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t pid = atom(c, "_NET_WM_PID");
    for (const xcb_window_t w : values<xcb_window_t>(c, root, list, XCB_ATOM_WINDOW)) {
        const auto types = values<xcb_atom_t>(c, w, type, XCB_ATOM_ATOM);
        if (std::find(types.begin(), types.end(), desktop) == types.end()) continue;
        DesktopWindow d;
        // Without this property pid stays 0 and readProcess() leaves the process name empty, which
        // is what lets desktopKind() fall back on the session.
        if (const auto p = values<std::uint32_t>(c, w, pid, XCB_ATOM_CARDINAL); !p.empty()) d.pid = p[0];
        const auto cls = values<char>(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        // The class holds two texts, each ended by a zero byte: xfdesktop and Xfdesktop become
        // xfdesktop.Xfdesktop, which desktopKind() splits again at the full stop.
        for (const QByteArray& part : QByteArray(cls.data(), static_cast<qsizetype>(cls.size())).split('\0'))
            if (!part.isEmpty())
                d.wmClass += (d.wmClass.isEmpty() ? QString() : QStringLiteral(".")) + QString::fromLocal8Bit(part);
        readProcess(d);
        out.push_back(std::move(d));
    }
    return out;
}

std::optional<DrawnDesktop> drawnDesktop(xcb_connection_t* c, const QString& xdgCurrentDesktop) {
    // The list lives until the loop ends and is used by nobody else, so the window can be moved
    // out of it.
    for (DesktopWindow& w : desktopWindows(c))
        if (QString k = desktopKind(w, xdgCurrentDesktop); !k.isEmpty()) return DrawnDesktop{k, std::move(w)};
    return std::nullopt;
}

} // namespace snihoviia
