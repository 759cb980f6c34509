/*
 * Looks for windows by asking the X server and for drawn shapes by scanning screenshots, then acts
 * on them through xdotool. The window searches share one tree walk, which reports rectangles in
 * root coordinates, so a point inside a result can go straight to the click and drag helpers. A
 * search that finds nothing returns an empty optional or list instead of failing, which lets a
 * test poll until a menu or icon appears.
 */
#include "Tray.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace snihoviia::test {

namespace {

// WM_CLASS holds two NUL-separated strings, instance then class, so the prefix test looks at the
// instance name. A window without the property yields an empty string, and one that has vanished
// yields no reply; both count as not the program's.
bool isProgram(xcb_connection_t* c, xcb_window_t w) {
    auto cookie = xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64);
    Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(c, cookie, nullptr)};
    if (!r) return false;
    const int n = xcb_get_property_value_length(r.p);
    const std::string cls(static_cast<const char*>(xcb_get_property_value(r.p)), size_t(n));
    return cls.rfind("snihoviia", 0) == 0;
}

// Every viewable window, or only the program's.
void walk(Desktop& desk, xcb_window_t w, std::vector<ProgramWindow>& out, bool programOnly = true) {
    xcb_connection_t* c = desk.connection();
    walkTree(c, w, [&](xcb_window_t k, const xcb_get_window_attributes_reply_t* a, int depth) {
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && (!programOnly || isProgram(c, k))) {
            Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c, xcb_get_geometry(c, k), nullptr)};
            Freed<xcb_translate_coordinates_reply_t> p{xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, k, desk.root(), 0, 0), nullptr)};
            // A window can close between the tree query and these requests, so it is listed only
            // when both replies arrived. Its position comes from translating its own (0, 0),
            // because the geometry reply is relative to the parent.
            if (g && p)
                out.push_back({k, QRect(p->dst_x, p->dst_y, g->width, g->height), depth == 0,
                               bool(a->override_redirect)});
        }
        return depth < 6 && programOnly;
    });
}

} // namespace

std::vector<ProgramWindow> programWindows(Desktop& desk) {
    std::vector<ProgramWindow> out;
    walk(desk, desk.root(), out);
    return out;
}

std::optional<QRect> embeddedIcon(Desktop& desk) {
    for (const ProgramWindow& w : programWindows(desk))
        if (!w.topLevel && w.rect.width() <= 64 && w.rect.height() <= 64) return w.rect;
    return std::nullopt;
}

std::optional<QRect> openPopup(Desktop& desk) {
    const QImage probe = desk.screenshot();
    // The width limits leave out small helper windows and anything as wide as the screen, such as
    // a full-screen overlay.
    for (const ProgramWindow& w : programWindows(desk))
        if (w.topLevel && w.overrideRedirect && w.rect.width() > 100 && w.rect.width() < probe.width())
            return w.rect;
    return std::nullopt;
}

std::optional<QRect> foreignPopup(Desktop& desk) {
    std::vector<ProgramWindow> all;
    walk(desk, desk.root(), all, false);
    const std::vector<ProgramWindow> mine = programWindows(desk);
    const QImage probe = desk.screenshot();
    for (const ProgramWindow& w : all) {
        // ProgramWindow keeps no class name, so the program's own windows are told apart by id
        // against a second, filtered walk.
        const bool ours = std::any_of(mine.begin(), mine.end(), [&](auto& m) { return m.id == w.id; });
        if (!ours && w.overrideRedirect && w.rect.width() > 100 && w.rect.height() > 100 &&
            w.rect.width() < probe.width())
            return w.rect;
    }
    return std::nullopt;
}

std::vector<Groove> grooves(const QImage& img, QRect area) {
    area = area.intersected(img.rect());
    auto filled = [&](int x, int y) {
        const QRgb p = img.pixel(x, y);
        // Blue must also lead red by more than 60, so white (255, 255) fails while red 60 with
        // blue 200 passes.
        return qBlue(p) > 150 && qBlue(p) > qRed(p) + 60; // the highlight colour of the fill
    };
    std::vector<Groove> out;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // A fill starts within 24 px of the left edge and stops well before the right one
        // (a highlighted item's band runs across the whole width).
        int x = area.left();
        while (x < area.left() + 24 && !filled(x, y)) ++x;
        if (x >= area.left() + 24) continue;
        const int left = x;
        while (x <= area.right() && filled(x, y)) ++x;
        // x is now the first unfilled pixel. With an area of 0 to 199, a fill over 10 to 80 gives
        // left 10 and knob 81; a run ending past 169 is dropped as a highlight band.
        if (x - left < 4 || x > area.right() - 30) continue;
        // The distance is measured from the groove's first row: after a hit at 40, rows up to 46
        // are folded into it and 47 starts another.
        if (!out.empty() && y - out.back().y <= 6) continue; // the same groove, a row lower
        out.push_back({y, left, x});
    }
    return out;
}

std::optional<QRect> inkBox(const QImage& img, QRect strip) {
    strip = strip.intersected(img.rect());
    if (strip.isEmpty()) return std::nullopt;
    const QRgb bg = img.pixel(strip.topLeft());
    QRect box;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(bg)) + std::abs(qGreen(p) - qGreen(bg)) +
                          std::abs(qBlue(p) - qBlue(bg));
            // The three channel differences are summed, so a grey 40 levels away (120) is still
            // background and 41 levels (123) is ink. The first hit replaces the null box, later
            // ones widen it.
            if (d > 120) box |= QRect(x, y, 1, 1);
        }
    if (box.isEmpty()) return std::nullopt;
    return box;
}

SessionBus::SessionBus(Desktop& desk, const std::map<std::string, std::string>& env) {
    const std::string file = desk.dir().toStdString() + "/bus.address";
    desk.spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, env, "bus.address");
    waitFor([&] {
        std::ifstream in(file);
        std::getline(in, address);
        return !address.empty();
    }, 10);
}

void drag(Desktop& desk, QPoint from, QPoint to) {
    auto s = [](int v) { return std::to_string(v); };
    desk.run({"xdotool", "mousemove", s(from.x()), s(from.y())});
    desk.run({"xdotool", "mousedown", "1"});
    for (int i = 1; i <= 8; ++i) {
        // Multiplying before dividing makes the eighth step land exactly on the target.
        const QPoint p = from + (to - from) * i / 8;
        desk.run({"xdotool", "mousemove", s(p.x()), s(p.y())});
    }
    desk.run({"xdotool", "mouseup", "1"});
}

void click(Desktop& desk, QPoint at, int button) {
    desk.run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click",
              std::to_string(button)});
}

void key(Desktop& desk, const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"xdotool", "key", "--delay", "40"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    desk.run(argv);
}

} // namespace snihoviia::test
