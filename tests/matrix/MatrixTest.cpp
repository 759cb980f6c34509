// Сніговія on the desktops people run: per case one desktop start (window manager
// with its compositor, panels, desktop icons), an xterm, a client-side decorated GTK
// window and the program; every check judged from screenshots and the X server.
#include "Cases.h"
#include "Look.h"
#include "harness/Tray.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace snihoviia {
namespace {

using namespace test;

enum class Verdict { ok, fail, skipped };
struct Outcome {
    Verdict verdict;
    std::string why;
};
Outcome ok(std::string why = "") { return {Verdict::ok, std::move(why)}; }
Outcome fail(std::string why) { return {Verdict::fail, std::move(why)}; }
Outcome skipped(std::string why) { return {Verdict::skipped, std::move(why)}; }

std::string rect(const QRect& r) {
    std::ostringstream s;
    s << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
    return s.str();
}
std::string num(double v) {
    std::ostringstream s;
    s.precision(3);
    s << v;
    return s.str();
}

// The program under test; SNIHOVIIA_MATRIX_PROGRAM names another build of it (to
// see a check fail on the build before a mend).
std::string program() {
    const char* other = std::getenv("SNIHOVIIA_MATRIX_PROGRAM");
    return other && *other ? other : SNIHOVIIA_BINARY;
}

QString shotsDir() {
    const char* env = std::getenv("SNIHOVIIA_MATRIX_SHOTS");
    return QString::fromUtf8(env ? env : MATRIX_SHOTS);
}

// Snow shows as bright specks over a black terminal.
constexpr double flakesOverTerminal = 0.0005;

class CaseRun {
public:
    explicit CaseRun(const Case& c) : c_(c), desk_(options(c)), s_{desk_, {}} {}

    void run() {
        if (!desk_.skipReason().empty()) GTEST_SKIP() << desk_.skipReason();
        ASSERT_TRUE(desk_.ready()) << "no X server; see " << desk_.dir().toStdString();
        prepareSession();
        ASSERT_TRUE(desk_.startSessionBus()) << "dbus-launch gave no session bus";
        const std::string failed = c_.start(s_);
        ASSERT_EQ(failed, "") << "see the logs in " << desk_.dir().toStdString();
        ASSERT_NO_FATAL_FAILURE(openWindows());
        mainPhase();
        wallpaperPhase();
        report();
    }

private:
    static Desktop::Options options(const Case& c) {
        Desktop::Options o;
        o.size = QSize(1920, 1080);
        o.screens = c.screens;
        o.windowManager = {};
        o.compositor = false;
        o.adoptOrphans = true;
        return o;
    }

    QRect screen(int i) const { return desk_.initialScreen(i); }

    void prepareSession() {
        const std::string dir = desk_.dir().toStdString();
        for (const char* d : {"/home/Desktop", "/config", "/cache", "/data", "/runtime"})
            std::filesystem::create_directories(dir + d);
        chmod((dir + "/runtime").c_str(), 0700);
        // Something for the desktops that show the Desktop folder to draw.
        std::ofstream(dir + "/home/Desktop/notes.txt") << "snow\n";
        std::filesystem::create_directories(dir + "/home/Desktop/Pictures");
        desk_.setEnv("HOME", dir + "/home");
        desk_.setEnv("XDG_CONFIG_HOME", dir + "/config");
        desk_.setEnv("XDG_CACHE_HOME", dir + "/cache");
        desk_.setEnv("XDG_DATA_HOME", dir + "/data");
        desk_.setEnv("XDG_RUNTIME_DIR", dir + "/runtime");
        desk_.setEnv("XDG_CURRENT_DESKTOP", c_.currentDesktop);
        desk_.setEnv("XDG_SESSION_TYPE", "x11");
        desk_.setEnv("QT_QPA_PLATFORM", ""); // the panels and the program draw on X
        desk_.setEnv("NO_AT_BRIDGE", "1");
        desk_.setEnv("LIBGL_ALWAYS_SOFTWARE", "1");
    }

    // The frames of the manager hold still (placement and decoration done).
    void settle(const std::vector<xcb_window_t>& ws) {
        std::vector<std::optional<QRect>> last;
        int same = 0;
        waitFor(
            [&] {
                std::vector<std::optional<QRect>> now;
                for (xcb_window_t w : ws) now.push_back(visibleFrame(desk_, w));
                same = now == last ? same + 1 : 0;
                last = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                return same >= 3;
            },
            10);
    }

    xcb_window_t waitClient(const std::string& instance, double seconds = 30) {
        std::optional<xcb_window_t> w;
        waitFor([&] { return (w = clientNamed(desk_, instance)).has_value(); }, seconds);
        return w.value_or(XCB_NONE);
    }

    pid_t openTerminal(const std::string& name, const std::string& geometry) {
        return desk_.spawn({"xterm", "-name", name, "-bg", "black", "-fg", "grey60", "-cr", "grey60",
                            "-fa", "Monospace", "-fs", "10", "-geometry", geometry, "-e", "bash",
                            "--norc"},
                           {{"PS1", "$ "}}, name + ".log");
    }

    void openWindows() {
        openTerminal("matrixterm", "66x14+300+330");
        // Dark: a flake over one of its menus shows (white on Adwaita's white would not).
        desk_.spawn({"gtk3-demo"}, {{"GTK_THEME", "Adwaita:dark"}}, "gtk3-demo.log");
        term_ = waitClient("matrixterm");
        gtk_ = waitClient("gtk3-demo");
        ASSERT_NE(term_, XCB_NONE) << "no xterm";
        ASSERT_NE(gtk_, XCB_NONE) << "no gtk3-demo";
        s_.probe = term_;
        if (!c_.tiling) {
            // Right of the terminal, clear of the panels; its shadow is part of the window.
            const QRect g = *clientRect(desk_, gtk_);
            const QRect v = *visibleFrame(desk_, gtk_);
            const int x = 1000 - (v.x() - g.x()), y = 250 - (v.y() - g.y());
            desk_.run({"xdotool", "windowmove", std::to_string(gtk_), std::to_string(x), std::to_string(y)});
        }
        settle({term_, gtk_});
    }

    pid_t startSnow(const std::string& settings, std::vector<std::string> args = {"--prefill", "--debug"}) {
        std::filesystem::create_directories(s_.config() + "/snihoviia");
        std::ofstream(s_.config() + "/snihoviia/snihoviia.ini") << "[General]\n" << settings;
        args.insert(args.begin(), program());
        snow_ = desk_.spawn(args, {}, "snow.log");
        return snow_;
    }
    QString log() const {
        QFile f(desk_.dir() + "/snow.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The three front-most managed windows and the focus, named: a failed check that a
    // window of the desktop's own (a dialog, a file manager) came in front says so.
    std::string frontWindows() {
        auto said = [&](const std::vector<std::string>& argv) {
            std::string v = desk_.output(argv, 3).value_or("?");
            while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.pop_back();
            return v;
        };
        std::string out;
        const auto stack = desk_.stacking();
        for (size_t i = 0; i < stack.size() && i < 3; ++i)
            out += (i ? ", " : "") + std::to_string(stack[i]) + " \"" +
                   said({"xdotool", "getwindowname", std::to_string(stack[i])}) + "\"";
        return out + "; focus " + said({"xdotool", "getwindowfocus"});
    }

    void check(const std::string& name, const std::function<Outcome()>& body) {
        const auto undone = c_.unjudged.find(name);
        Outcome o = undone != c_.unjudged.end() ? skipped(undone->second) : body();
        if (o.verdict == Verdict::fail) o.why += " [in front: " + frontWindows() + "]";
        std::replace(o.why.begin(), o.why.end(), '\n', ' ');
        if (o.verdict == Verdict::fail && QDir().mkpath(shotsDir())) {
            QString file = QString::fromStdString(c_.name + "-" + name + "-fail.png");
            desk_.screenshot().save(shotsDir() + "/" + file.replace(' ', '-'));
        }
        results_.push_back({name, o});
        const char* word = o.verdict == Verdict::ok ? "ok" : o.verdict == Verdict::skipped ? "skipped" : "fail";
        std::printf("matrix %s | %s | %s | %s\n", c_.name.c_str(), name.c_str(), word, o.why.c_str());
        std::fflush(stdout);
        if (o.verdict == Verdict::fail) ADD_FAILURE() << name << ": " << o.why;
    }

    // The dark inside of a terminal, below its first lines.
    std::optional<QRect> terminalInside(xcb_window_t w) {
        const auto r = clientRect(desk_, w);
        if (!r) return std::nullopt;
        return r->adjusted(10, 40, -10, -10);
    }
    bool snowOverTerminal(xcb_window_t w, double seconds, double* seen = nullptr) {
        double last = 0;
        const bool got = waitFor(
            [&] {
                const auto in = terminalInside(w);
                last = in ? snowShare(desk_.screenshot(), *in) : 0;
                return last > flakesOverTerminal;
            },
            seconds);
        if (seen) *seen = last;
        return got;
    }

    // The strip just above the visible top edge; for i3, above the outermost frame
    // around the client (the tab or stack bar of its container).
    std::optional<QRect> pileStrip(xcb_window_t w, int depth = 5) {
        auto f = visibleFrame(desk_, w);
        if (!f) return std::nullopt;
        if (c_.tiling) {
            if (const auto outer = i3Container(w)) f = outer;
        }
        return stripAbove(*f, depth);
    }
    std::optional<QRect> i3Container(xcb_window_t w) {
        const auto client = clientRect(desk_, w);
        if (!client) return std::nullopt;
        xcb_connection_t* c = desk_.connection();
        std::optional<QRect> best;
        auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, desk_.root()), nullptr);
        if (!t) return std::nullopt;
        const xcb_window_t* kids = xcb_query_tree_children(t);
        for (int i = 0; i < xcb_query_tree_children_length(t); ++i) {
            auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (!viewable) continue;
            const auto r = clientRect(desk_, kids[i]);
            if (r && r->contains(client->center()) && r->width() < desk_.rootSize().width() &&
                r->height() < screen(0).height() - 40 && (!best || r->top() < best->top()))
                best = r;
        }
        std::free(t);
        return best;
    }
    Outcome pileOn(const std::vector<std::pair<std::string, xcb_window_t>>& ws, double seconds, int depth = 5,
                   double share = 0.6) {
        std::string why;
        const auto from = std::chrono::steady_clock::now();
        const bool piled = waitFor(
            [&] {
                const QImage shot = desk_.screenshot();
                why.clear();
                bool all = true;
                for (const auto& [name, w] : ws) {
                    const auto strip = pileStrip(w, depth);
                    const double v = strip ? snowShare(shot, *strip) : 0;
                    why += name + " " + num(v) + (strip ? " above " + rect(*strip) : "") + "; ";
                    all = all && v > share;
                }
                return all;
            },
            seconds);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        return piled ? ok(why + "after " + num(took) + " s; ") : fail("snow above the top edge: " + why);
    }

    std::vector<QRect> screenPanels() {
        std::vector<QRect> out = panels(desk_, c_.untypedBars);
        if (!c_.shellPanels) return out;
        // The edges the work area leaves out.
        xcb_connection_t* c = desk_.connection();
        Freed<xcb_get_property_reply_t> p{xcb_get_property_reply(
            c, xcb_get_property(c, 0, desk_.root(), desk_.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4), nullptr)};
        if (!p || xcb_get_property_value_length(p.p) < 16) return out;
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(p.p));
        const QRect root(QPoint(), desk_.rootSize());
        const QRect w = QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3])).intersected(root);
        for (const QRect& r : {QRect(0, 0, root.width(), w.top()), QRect(0, w.bottom() + 1, root.width(), root.bottom() - w.bottom())})
            if (!r.isEmpty()) out.push_back(r);
        return out;
    }
    int screenOf(const QRect& r) const {
        for (int i = 0; i < c_.screens; ++i)
            if (screen(i).contains(r.center())) return i;
        return 0;
    }
    // The panel along a screen's bottom edge, if any.
    // Panels on the bottom edge of screen i: one along all of it carries the drift,
    // narrower ones (docks) a cap of their own beside the drift on the edge.
    std::vector<QRect> onBottomEdge(int i) const {
        std::vector<QRect> out;
        for (const QRect& p : panels_)
            if (screen(i).contains(p.center()) && p.bottom() >= screen(i).bottom() - 2 &&
                p.top() > screen(i).center().y())
                out.push_back(p);
        return out;
    }
    std::optional<QRect> bottomPanel(int i) const {
        for (const QRect& p : onBottomEdge(i))
            if (p.width() >= screen(i).width() - 8) return p;
        return std::nullopt;
    }
    std::vector<QRect> bottomDocks(int i) const {
        std::vector<QRect> out;
        for (const QRect& p : onBottomEdge(i))
            if (p.width() < screen(i).width() - 8) out.push_back(p);
        return out;
    }
    // Snow's share of a strip, leaving out the columns of `gaps`.
    static double snowShareBeside(const QImage& shot, const QRect& strip, const std::vector<QRect>& gaps) {
        double snow = 0;
        int width = 0;
        int x = strip.left();
        auto part = [&](int to) {
            if (to <= x) return;
            const QRect piece(x, strip.top(), to - x, strip.height());
            snow += snowShare(shot, piece) * piece.width();
            width += piece.width();
        };
        std::vector<QRect> sorted = gaps;
        std::sort(sorted.begin(), sorted.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        for (const QRect& g : sorted) {
            part(std::min(g.left(), strip.right() + 1));
            x = std::max(x, g.right() + 1);
        }
        part(strip.right() + 1);
        return width > 0 ? snow / width : 0;
    }

    std::optional<std::string> background() {
        if (c_.backgroundQuery.empty()) return std::string();
        return desk_.output(c_.backgroundQuery);
    }

    void mainPhase() {
        panels_ = screenPanels();
        calm_ = desk_.screenshot();
        calm_.save(desk_.dir() + "/calm.png");
        const std::string settings = "rate=100\nsize=100\ngarlands=false\nfir=false\n";

        if (!c_.compositorAtStart) {
            startSnow(settings);
            check("no compositor", [&] {
                if (!waitFor([&] { return log().contains("\nscreen 0: "); }, 20))
                    return fail("the program did not start: " + log().toStdString());
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const QImage shot = desk_.screenshot();
                // Black where no window is (the terminal is black itself).
                const QRect term = visibleFrame(desk_, term_)->adjusted(-2, -2, 2, 2);
                int black = 0, all = 0;
                for (int y = 0; y < shot.height(); y += 4)
                    for (int x = 0; x < shot.width(); x += 4) {
                        if (term.contains(x, y)) continue;
                        ++all;
                        if (qGray(shot.pixel(x, y)) < 12) ++black;
                    }
                const double blackOutside = double(black) / std::max(1, all);
                const QRect in = *terminalInside(term_);
                const double snow = snowShare(shot, in);
                if (blackOutside > 0.01) return fail("black screen: " + num(blackOutside));
                if (snow > 0) return fail("drawn without a compositor: " + num(snow));
                if (!log().contains("no compositing manager")) return fail("no word about the compositor");
                return ok("nothing drawn, no black; then picom starts");
            });
            if (!desk_.startCompositor()) ADD_FAILURE() << "picom did not start";
        } else {
            startSnow(settings);
        }

        check("snow visible", [&] {
            double seen = 0;
            if (!waitFor([&] { return log().contains("\nscreen 0: "); }, 30))
                return fail("the program did not start: " + log().toStdString());
            return snowOverTerminal(term_, 20, &seen) ? ok("over the terminal " + num(seen))
                                                      : fail("over the terminal " + num(seen));
        });
        check("piles on windows", [&] { return pileOn({{"xterm", term_}, {"gtk (CSD)", gtk_}}, 20); });
        shot_ = desk_.screenshot();
        check("panels clear", [&] {
            if (panels_.empty()) return skipped("no panel on this desktop");
            const auto shots = fewShots();
            std::string why;
            bool clear = true;
            for (const QRect& p : panels_) {
                const Cover c = coverOf(p, shots);
                const Over o = overPanel(p);
                why += rect(p) + ": flakes " + num(c.flakes) + ", lasting across " + num(c.lasting) + "; against its own pixels " +
                       o.why + "; ";
                // Frozen: flakes of a frame sent before the panels were left out of the
                // snow, kept on screen by a compositor that repaints nothing there.
                clear = clear && c.flakes < 0.0003 && c.lasting < 0.1 && o.frozen <= 12;
            }
            return clear ? ok(why) : fail(why);
        });
        check("drift on bottom panel", [&] {
            const auto shots = fewShots();
            std::string why;
            bool all = true, anyPanel = false;
            for (int i = 0; i < c_.screens; ++i) {
                const auto p = bottomPanel(i);
                anyPanel = anyPanel || p.has_value() || !bottomDocks(i).empty();
                const QRect base = p ? *p : QRect(screen(i).left(), screen(i).bottom() + 1, screen(i).width(), 1);
                const QRect strip = stripAbove(base, 4);
                // Beside the docks standing on the edge.
                const double v = p ? snowShare(shots.back(), strip) : snowShareBeside(shots.back(), strip, bottomDocks(i));
                why += "screen " + std::to_string(i) + (p ? " above the panel " : " at the bottom ") +
                       rect(strip) + ": " + num(v);
                all = all && v > 0.6;
                if (p) {
                    // On its top edge, not over it.
                    const Cover c = coverOf(*p, shots);
                    why += ", over the panel across " + num(c.lasting);
                    all = all && c.lasting < 0.1;
                }
                why += "; ";
            }
            if (!anyPanel && c_.screens == 1) return skipped("no bottom panel; " + why);
            return all ? ok(why) : fail(why);
        });
        check("dock ledge", [&] {
            const auto shots = fewShots();
            std::string why;
            bool all = true, any = false;
            for (int i = 0; i < c_.screens; ++i)
                for (const QRect& d : bottomDocks(i)) {
                    any = true;
                    // Its cap, inside its rounded ends; nothing lasting on its body.
                    const QRect middle(d.left() + d.width() / 5, d.top(), d.width() * 3 / 5, d.height());
                    const QRect strip = stripAbove(middle, 4);
                    const double v = snowShare(shots.back(), strip);
                    const Cover c = coverOf(d, shots);
                    why += "screen " + std::to_string(i) + " dock " + rect(d) + ": cap " + num(v) +
                           ", over it across " + num(c.lasting) + ", flakes " + num(c.flakes) + "; ";
                    all = all && v > 0.6 && c.lasting < 0.1 && c.flakes < 0.0003;
                }
            if (!any) return skipped("no dock on a bottom edge");
            return all ? ok(why) : fail(why);
        });
        check("dock hides", [&] { return dockHides(); });
        check("tray icon", [&] { return trayIcon(); });
        check("click and typing", [&] {
            const std::string marker = desk_.dir().toStdString() + "/typed";
            const QRect in = *terminalInside(term_);
            desk_.run({"xdotool", "mousemove", std::to_string(in.center().x()), std::to_string(in.center().y()),
                       "click", "1"});
            // Keys typed before the manager has moved the focus go elsewhere; a loaded
            // machine takes its time.
            waitFor([&] {
                const auto f = desk_.output({"xdotool", "getwindowfocus"}, 3);
                return f && std::strtoul(f->c_str(), nullptr, 10) == term_;
            }, 5);
            desk_.run({"xdotool", "type", "--delay", "30", "touch " + marker + "\n"});
            if (waitFor([&] { return std::filesystem::exists(marker); }, 10)) return ok();
            const auto focus = desk_.output({"xdotool", "getwindowfocus"});
            if (c_.screens > 1 && focus && std::stoul(*focus) == term_)
                return skipped("the click gave the terminal the focus; keys typed on Xorg with the dummy "
                               "driver and no input devices do not arrive");
            return fail("the typed command did not run in the terminal " + std::to_string(term_) +
                        "; the focus is on " + focus.value_or("?"));
        });
        if (QDir().mkpath(shotsDir())) shot_.save(shotsDir() + "/" + QString::fromStdString(c_.name) + ".png");

        check("later window", [&] { return laterWindow(); });
        if (c_.tiling) check("tabbed and stacked", [&] { return tabbedAndStacked(); });
        check("full screen clears", [&] { return fullScreen(); });
        check("wm restart", [&] {
            const auto from = std::chrono::steady_clock::now();
            const std::string e = c_.restartWm(s_);
            if (!e.empty()) return fail(e);
            const std::string back =
                "framed anew after " +
                num(std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count()) + " s; ";
            settle({term_, gtk_});
            double seen = 0;
            if (!snowOverTerminal(term_, 25, &seen)) return fail("no snow over the terminal: " + num(seen));
            const Outcome piles = pileOn({{"xterm", term_}}, 20, 3, 0.3);
            if (QDir().mkpath(shotsDir()))
                desk_.screenshot().save(shotsDir() + "/" + QString::fromStdString(c_.name) + "-restarted.png");
            return piles.verdict == Verdict::ok ? ok(back + "snow over the terminal " + num(seen) + "; " + piles.why)
                                                : piles;
        });
        stackPhase();
        desk_.end(snow_);
    }

    // ---- What lies above the snow ----------------------------------------------

    std::vector<xcb_window_t> rootWindows() {
        xcb_connection_t* c = desk_.connection();
        std::vector<xcb_window_t> out;
        Freed<xcb_query_tree_reply_t> t{xcb_query_tree_reply(c, xcb_query_tree(c, desk_.root()), nullptr)};
        if (!t) return out;
        const xcb_window_t* k = xcb_query_tree_children(t.p);
        for (int i = 0; i < xcb_query_tree_children_length(t.p); ++i) {
            Freed<xcb_get_window_attributes_reply_t> a{
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, k[i]), nullptr)};
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
                out.push_back(k[i]);
        }
        return out;
    }
    int stackIndex(xcb_window_t w) {
        const xcb_window_t top = topLevelOf(desk_, w);
        const auto all = rootWindows();
        const auto at = std::find(all.begin(), all.end(), top);
        return at == all.end() ? -1 : int(at - all.begin());
    }
    std::optional<QRect> rootRect(xcb_window_t w) {
        xcb_connection_t* c = desk_.connection();
        Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)};
        Freed<xcb_translate_coordinates_reply_t> o{xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, w, desk_.root(), 0, 0), nullptr)};
        if (!g || !o) return std::nullopt;
        return QRect(o->dst_x, o->dst_y, g->width, g->height);
    }
    uint32_t pidOf(xcb_window_t w) {
        xcb_connection_t* c = desk_.connection();
        Freed<xcb_get_property_reply_t> p{xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, desk_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr)};
        return p && xcb_get_property_value_length(p.p) == 4 ? *static_cast<const uint32_t*>(xcb_get_property_value(p.p)) : 0;
    }
    // The window whose own pixels show in a top-level one: the client a frame holds.
    xcb_window_t contentOf(xcb_window_t top) {
        xcb_connection_t* c = desk_.connection();
        Freed<xcb_get_property_reply_t> l{xcb_get_property_reply(
            c, xcb_get_property(c, 0, desk_.root(), desk_.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr)};
        if (!l) return top;
        const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(l.p));
        const int n = xcb_get_property_value_length(l.p) / 4;
        for (int i = 0; i < n; ++i)
            if (v[i] == top || topLevelOf(desk_, v[i]) == top) return v[i];
        return top;
    }
    struct Shown {
        xcb_window_t window;
        QRect rect;
    };
    // A window mapped since `before`: the program's own or another's, of a popup's size.
    // Of several new windows, the one the screen shows (Plasma maps windows it does not
    // show): the most pixels on screen as the window has them.
    std::optional<Shown> newWindow(const std::vector<xcb_window_t>& before, bool ours, double seconds) {
        std::optional<Shown> found;
        const QSize root = desk_.rootSize();
        double best = -1;
        waitFor(
            [&] {
                const std::vector<ProgramWindow> programs = programWindows(desk_);
                const QImage shot = desk_.screenshot();
                for (xcb_window_t top : rootWindows()) {
                    if (std::find(before.begin(), before.end(), top) != before.end()) continue;
                    const xcb_window_t w = contentOf(top);
                    const bool mine = std::any_of(programs.begin(), programs.end(),
                                                  [&](const ProgramWindow& p) { return p.id == w || p.id == top; }) ||
                                      pidOf(w) == uint32_t(snow_);
                    if (mine != ours) continue;
                    const auto r = rootRect(w);
                    if (!r || r->width() < 30 || r->height() < 14 || r->width() * r->height() > root.width() * root.height() / 3)
                        continue;
                    const QRect on = r->intersected(shot.rect());
                    const QImage own = desk_.windowImage(w, on.translated(-r->topLeft()));
                    double same = 0;
                    if (!own.isNull()) {
                        int n = 0, k = 0;
                        for (int y = 0; y < own.height(); y += 3)
                            for (int x = 0; x < own.width(); x += 3, ++k) {
                                const QRgb a = own.pixel(x, y), b = shot.pixel(on.left() + x, on.top() + y);
                                n += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 30;
                            }
                        same = k ? double(n) / k : 0;
                    }
                    if (same > best) {
                        best = same;
                        found = Shown{w, *r};
                    }
                }
                return found.has_value();
            },
            seconds);
        return found;
    }

    // Snow over a window, pixel by pixel: white on screen where the window's own pixel
    // (opaque) is darker. Counted in each of `shots` screenshots: `frozen` pixels in all
    // of them, `any` in at least one; of `opaque` pixels judged.
    struct Over {
        long frozen = 0, any = 0, opaque = 0;
        QImage shot;
        std::string why;
    };
    Over snowOver(xcb_window_t w, const QRect& onScreen, int shots = 4) {
        Over out;
        const QRect area = onScreen.intersected(QRect(QPoint(), desk_.rootSize()));
        const QRect local = area.translated(-onScreen.topLeft());
        xcb_connection_t* c = desk_.connection();
        Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)};
        const bool alpha = g && g->depth == 32;
        const QImage own = desk_.windowImage(w, local);
        if (own.isNull()) return out;
        std::vector<int> seen(size_t(own.width()) * size_t(own.height()), 0);
        for (int i = 0; i < shots; ++i) {
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(250));
            out.shot = desk_.screenshot();
            for (int y = 3; y < own.height() - 3; ++y)
                for (int x = 3; x < own.width() - 3; ++x) {
                    const QRgb o = own.pixel(x, y);
                    const int a = alpha ? qAlpha(o) : 255;
                    if (a < 64) continue; // its clear margins and shadows
                    if (i == 0) ++out.opaque;
                    const QRgb p = out.shot.pixel(area.left() + x, area.top() + y);
                    // White where neither the window (its own pixels, premultiplied) nor
                    // the brightest thing behind it showing through could make it: snow
                    // lies over it. Flakes behind a translucent popup show only faintly.
                    const int behind = 255 - a;
                    const int lift = std::min({qRed(p) - qRed(o) - behind, qGreen(p) - qGreen(o) - behind,
                                               qBlue(p) - qBlue(o) - behind});
                    const bool white = qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
                    if (white && lift > 24) ++seen[size_t(y) * size_t(own.width()) + size_t(x)];
                }
        }
        for (int n : seen) {
            out.any += n > 0;
            out.frozen += n == shots;
        }
        out.why = std::to_string(out.any) + " px white over it, " + std::to_string(out.frozen) + " in every picture";
        return out;
    }
    // A panel's window, by its rectangle, and the snow over it.
    Over overPanel(const QRect& p) {
        for (xcb_window_t top : rootWindows())
            for (xcb_window_t w : {contentOf(top), top})
                if (rootRect(w) == p) return snowOver(w, p);
        Over none;
        none.why = "no window found";
        return none;
    }

    // Whether anything of the snow shows over a window: its pixels on screen against its
    // own (where opaque), brightened in any of a few screenshots; and whether it lies
    // above the overlay. Saves the picture of it to look at.
    Outcome overdrawn(const std::string& name, Shown s) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700)); // fades and slides end
        // Where it is now: a popup may be placed after it maps (Plasma's notifications).
        if (const auto now = rootRect(s.window)) s.rect = *now;
        const xcb_window_t overlay = desk_.overlayOf(snow_);
        const QRect area = s.rect.intersected(QRect(QPoint(), desk_.rootSize()));
        // Judged once most of it is drawn opaque (a popup may fade in or come to its
        // place first); a window still clear would pass unseen.
        Over over;
        const long area_ = long(s.rect.width() - 6) * long(s.rect.height() - 6);
        waitFor([&] { return (over = snowOver(s.window, s.rect, 1)).opaque > area_ * 3 / 10; }, 5);
        if (over.shot.isNull()) return fail(name + " vanished");
        if (over.opaque <= area_ * 3 / 10)
            return fail(name + " never drawn: " + std::to_string(over.opaque) + " of " + std::to_string(area_) + " px");
        over = snowOver(s.window, s.rect);
        const QImage& shot = over.shot;
        if (QDir().mkpath(shotsDir())) {
            QString file = QString::fromStdString(c_.name + "-" + name + ".png");
            shot.copy(area.adjusted(-30, -30, 30, 30).intersected(shot.rect())).save(shotsDir() + "/" + file.replace(' ', '-'));
        }
        const double share = double(over.any) / double(std::max(1L, over.opaque));
        const int at = stackIndex(s.window), snowAt = stackIndex(overlay);
        const std::string why = rect(area) + ": brightened " + num(share) + ", stacked " + std::to_string(at) +
                                " over the snow's " + std::to_string(snowAt);
        // Stacked below the snow it may still be left out of it (our dialog beneath
        // other windows): the picture decides.
        return share < 0.0005 ? ok(why) : fail((at <= snowAt ? "below the snow; " : "") + why + "; " + typesOf(s.window));
    }

    // A window's _NET_WM_WINDOW_TYPE and _NET_WM_STATE, by atom names, to tell why it
    // lies where it does.
    std::string typesOf(xcb_window_t w) {
        xcb_connection_t* c = desk_.connection();
        std::string out;
        for (const char* prop : {"_NET_WM_WINDOW_TYPE", "_NET_WM_STATE"}) {
            Freed<xcb_get_property_reply_t> p{xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, desk_.atom(prop), XCB_ATOM_ATOM, 0, 16), nullptr)};
            out += std::string(prop) + ":";
            if (!p) continue;
            const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(p.p));
            for (int i = 0; i < xcb_get_property_value_length(p.p) / 4; ++i) {
                Freed<xcb_get_atom_name_reply_t> n{xcb_get_atom_name_reply(c, xcb_get_atom_name(c, v[i]), nullptr)};
                if (n) out += " " + std::string(xcb_get_atom_name_name(n.p), size_t(xcb_get_atom_name_name_length(n.p)));
            }
            out += "; ";
        }
        return out;
    }

    // Our icon where the panel draws it: what appeared on a panel since the program
    // started, of an icon's size (a clock's change is wider or narrower).
    std::optional<QRect> drawnIcon() {
        const QImage now = desk_.screenshot();
        for (const QRect& p : panels_) {
            std::vector<bool> changed(size_t(p.width()), false);
            for (int x = p.left(); x <= p.right(); ++x)
                for (int y = p.top(); y <= p.bottom(); ++y) {
                    const QRgb a = calm_.pixel(x, y), b = now.pixel(x, y);
                    if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 90)
                        changed[size_t(x - p.left())] = true;
                }
            for (int x = 0; x < p.width();) {
                if (!changed[size_t(x)]) {
                    ++x;
                    continue;
                }
                int end = x;
                // Gaps of a few columns inside one icon.
                while (end < p.width() && (changed[size_t(end)] || (end + 3 < p.width() && changed[size_t(end + 3)]))) ++end;
                if (end - x >= 10 && end - x <= 40)
                    return QRect(p.left() + x, p.top(), end - x, p.height());
                x = end;
            }
        }
        return std::nullopt;
    }

    // Our menu, from the tray: a click on an embedded icon, or the item's Activate over
    // D-Bus where the panel draws it (the menu then opens at the pointer, put at `at`).
    std::optional<Shown> openOurMenu(QPoint at) {
        const auto before = rootWindows();
        if (const auto icon = embeddedIcon(desk_)) {
            // Onto the icon first: some trays take a click only once the pointer is in.
            desk_.run({"xdotool", "mousemove", std::to_string(icon->center().x()), std::to_string(icon->center().y())});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            click(desk_, icon->center());
        } else {
            const auto said = desk_.output({"dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                                            "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                                            "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems"});
            const std::string text = said.value_or("");
            const auto q = text.find("string \"");
            if (q == std::string::npos) return std::nullopt;
            const std::string item = text.substr(q + 8, text.find('"', q + 8) - q - 8);
            const auto slash = item.find('/');
            const std::string service = item.substr(0, slash);
            const std::string path = slash == std::string::npos ? "/StatusNotifierItem" : item.substr(slash);
            desk_.run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y())});
            const int answered = desk_.run({"dbus-send", "--session", "--print-reply", "--dest=" + service, path,
                                        "org.kde.StatusNotifierItem.Activate", "int32:" + std::to_string(at.x()),
                                        "int32:" + std::to_string(at.y())});
            activated_ = service + " " + path + " answered " + std::to_string(answered);
        }
        return newWindow(before, true, 8);
    }

    // Whether our icon is anywhere: embedded, or an item a panel draws.
    bool trayShown() {
        if (embeddedIcon(desk_)) return true;
        const auto said = desk_.output({"dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                                        "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                                        "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems"},
                                       3);
        return said && said->find("string \"") != std::string::npos;
    }

    void stackPhase() {
        // The snow keeps falling and the piles stay: what lies above the overlay must show none.
        check("menu", [&] {
            const QRect v = visibleFrame(desk_, gtk_).value_or(QRect());
            const QPoint at(v.left() + v.width() * 3 / 4, v.top() + v.height() / 2);
            const auto before = rootWindows();
            click(desk_, at, 3);
            const auto menu = newWindow(before, false, 8);
            if (!menu) return fail("no context menu in gtk3-demo after a right click at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
            const Outcome o = overdrawn("menu", *menu);
            key(desk_, {"Escape"});
            waitFor([&] { return rootWindows().size() <= before.size(); }, 3);
            return o;
        });
        check("notification", [&] {
            if (c_.noNotifications) return skipped("no notification service on this desktop");
            if (!c_.notifier.empty()) {
                desk_.spawn(c_.notifier, {}, "notifier.log");
                std::this_thread::sleep_for(std::chrono::seconds(2));
            }
            const auto before = rootWindows();
            if (desk_.run({"notify-send", "-t", "30000", "Сніговія", "Сповіщення понад снігом"}, 15) != 0)
                return fail("no notification service answered");
            // Some services map a first window and replace it (Plasma): the one that stays.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const auto popup = newWindow(before, false, 10);
            if (!popup) return fail("the notification service showed no window");
            return overdrawn("notification", *popup);
        });
        check("tooltip", [&] {
            const auto icon = embeddedIcon(desk_) ? embeddedIcon(desk_) : drawnIcon();
            if (!icon) return skipped("no tray icon found to hover");
            desk_.run({"xdotool", "mousemove", std::to_string(icon->center().x() - 3), std::to_string(icon->center().y())});
            const auto before = rootWindows();
            desk_.run({"xdotool", "mousemove", std::to_string(icon->center().x()), std::to_string(icon->center().y())});
            // Ours over an embedded icon; the panel's own for an item it draws.
            const auto tip = newWindow(before, embeddedIcon(desk_).has_value(), 8);
            if (!tip) return fail("no tooltip over the tray icon");
            const Outcome o = overdrawn("tooltip", *tip);
            desk_.run({"xdotool", "mousemove", "10", std::to_string(screen(0).center().y())});
            return o;
        });
        check("own menu", [&] { return trayShown() ? ownMenu() : skipped("no tray on this desktop"); });
        check("dialog", [&] {
            if (!trayShown()) return skipped("no tray on this desktop to open our menu from");
            const auto menu = openOurMenu(screen(0).center());
            if (!menu) return fail("our menu did not open (" + activated_ + ")");
            const auto before = rootWindows();
            // From the bottom: quit, economy, the wallpaper submenu; its last item, the credits.
            key(desk_, {"Up", "Up", "Up", "Right", "Up", "Return"});
            const auto dialog = newWindow(before, true, 8);
            if (!dialog) return fail("the credits dialog did not open");
            const Outcome o = overdrawn("dialog", *dialog);
            key(desk_, {"Escape"});
            return o;
        });
    }

    // Our menu with a window's top edge (and its pile) running across it.
    Outcome ownMenu() {
        const QPoint at(screen(0).center().x() - 150, screen(0).center().y() - 200);
        auto menu = openOurMenu(at);
        if (!menu) return fail("our menu did not open (" + activated_ + ")");
        key(desk_, {"Escape"});
        waitFor([&] { return !openPopup(desk_); }, 3);
        const QRect m = menu->rect;
        const QRect was = *visibleFrame(desk_, term_);
        const QRect wasClient = *clientRect(desk_, term_);
        std::string crossing = "no window moved across it (tiling)";
        if (!c_.tiling) {
            // The terminal's top edge a third of the way down the menu, from left of it.
            const QRect client = *clientRect(desk_, term_);
            const QPoint want(m.left() - 120, m.top() + m.height() / 3); // of the visible frame
            QPoint to = want + (client.topLeft() - was.topLeft());
            for (int i = 0; i < 3; ++i) {
                desk_.run({"xdotool", "windowmove", std::to_string(term_), std::to_string(to.x()), std::to_string(to.y())});
                settle({term_});
                const QRect now = visibleFrame(desk_, term_).value_or(was);
                if (now.topLeft() == want) break;
                to += want - now.topLeft();
            }
            const Outcome pile = pileOn({{"xterm", term_}}, 25, 3, 0.3);
            crossing = "a pile across it: " + pile.why;
        }
        menu = openOurMenu(at);
        if (!menu) return fail("our menu did not open again");
        Outcome o = overdrawn("own menu", *menu);
        key(desk_, {"Escape"});
        waitFor([&] { return !openPopup(desk_); }, 3);
        if (!c_.tiling) {
            // Back where it was: the managers differ in what a move's position means
            // (the client or its frame), so it is corrected by what it did.
            QPoint to = wasClient.topLeft();
            for (int i = 0; i < 3; ++i) {
                desk_.run({"xdotool", "windowmove", std::to_string(term_), std::to_string(to.x()), std::to_string(to.y())});
                settle({term_});
                const QRect now = clientRect(desk_, term_).value_or(wasClient);
                if (now.topLeft() == wasClient.topLeft()) break;
                to += wasClient.topLeft() - now.topLeft();
            }
        }
        o.why += "; " + crossing;
        return o;
    }

    std::vector<QImage> fewShots() {
        std::vector<QImage> shots;
        for (int i = 0; i < 4; ++i) {
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(250));
            shots.push_back(desk_.screenshot());
        }
        return shots;
    }
    // Snow over a panel, against the picture of it before the program started (tray
    // icon left out): falling flakes are bright where the panel was not in some of the
    // pictures only; a drift or a layer over it is bright in every one, across its width.
    struct Cover {
        double flakes, lasting;
    };
    Cover coverOf(const QRect& p, const std::vector<QImage>& shots) {
        const auto icon = embeddedIcon(desk_);
        long moving = 0, cells = 0;
        std::vector<bool> column(size_t(p.width()), false);
        auto bright = [](QRgb q) { return qRed(q) > 225 && qGreen(q) > 225 && qBlue(q) > 225; };
        for (int y = p.top(); y <= p.bottom(); ++y)
            for (int x = p.left(); x <= p.right(); ++x, ++cells) {
                if (icon && icon->adjusted(-2, -2, 2, 2).contains(x, y)) continue;
                // Snow: bright, and clearly brighter than the panel was there.
                const QRgb was = calm_.pixel(x, y);
                auto snow = [&](QRgb q) {
                    return bright(q) && qRed(q) + qGreen(q) + qBlue(q) - qRed(was) - qGreen(was) - qBlue(was) > 45;
                };
                int n = 0;
                for (const QImage& s : shots) n += snow(s.pixel(x, y));
                if (n > 0 && n < int(shots.size())) ++moving;
                if (n == int(shots.size())) column[size_t(x - p.left())] = true;
            }
        return {double(moving) / double(std::max(1L, cells)),
                double(std::count(column.begin(), column.end(), true)) / std::max(1, p.width())};
    }

    Outcome trayIcon() {
        const bool host = !panels_.empty();
        std::optional<QRect> icon;
        std::string items;
        const bool docked = waitFor(
            [&] {
                icon = embeddedIcon(desk_);
                if (icon) return true;
                const auto said = desk_.output({"dbus-send", "--session", "--print-reply",
                                                "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                "org.freedesktop.DBus.Properties.Get",
                                                "string:org.kde.StatusNotifierWatcher",
                                                "string:RegisteredStatusNotifierItems"},
                                               3);
                items = said.value_or("");
                return items.find("string \"") != std::string::npos;
            },
            30);
        if (!docked) return host ? fail("no icon embedded, no StatusNotifier item") : skipped("no tray on this desktop");
        if (!icon) return ok("a StatusNotifier item the panel draws");
        // Drawn: more than a flat patch of the panel's colour.
        const QImage shot = desk_.screenshot().copy(*icon);
        std::vector<QRgb> colours;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (std::find(colours.begin(), colours.end(), shot.pixel(x, y)) == colours.end() && colours.size() < 64)
                    colours.push_back(shot.pixel(x, y));
        return colours.size() > 4 ? ok("embedded at " + rect(*icon))
                                  : fail("embedded at " + rect(*icon) + " but not drawn");
    }

    // A window over the dock's end: a dock that hides from it (xfce4-panel's launcher
    // dock does, "intelligently") drops its cap; back out, it has none at first, then
    // gathers one again.
    Outcome dockHides() {
        std::optional<QRect> dock;
        for (int i = 0; i < c_.screens && !dock; ++i)
            if (const auto d = bottomDocks(i); !d.empty()) dock = d.front();
        if (!dock) return skipped("no dock on a bottom edge");
        const QRect d = *dock;
        const QRect cap = stripAbove(QRect(d.left() + d.width() / 5, d.top(), d.width() * 3 / 5, d.height()), 4);
        auto capShare = [&] { return snowShare(desk_.screenshot(), cap); };
        auto shown = [&] {
            const auto p = screenPanels();
            return std::find(p.begin(), p.end(), d) != p.end();
        };
        const double before = capShare();
        // Over the dock's left end only, clear of the strip judged.
        const pid_t pid = openTerminal("overdock", "30x4+" + std::to_string(d.left() - 160) + "+" +
                                                       std::to_string(d.top() - 40));
        if (waitClient("overdock") == XCB_NONE) return fail("the xterm over the dock did not open");
        if (!waitFor([&] { return !shown(); }, 10)) {
            desk_.end(pid);
            return skipped("the dock stays under a window (it does not hide)");
        }
        double hidden = 1;
        const bool fell = waitFor([&] { return (hidden = capShare()) < 0.2; }, 4);
        desk_.end(pid);
        if (!waitFor(shown, 10)) return fail("the dock did not come back");
        // The least of three quick pictures: a flake passing shows in one, a cap in all.
        const double out = std::min({capShare(), capShare(), capShare()});
        double again = 0;
        const bool gathered = waitFor([&] { return (again = capShare()) > 0.6; }, 40);
        const std::string why = "cap " + num(before) + ", hidden " + num(hidden) + ", just out " + num(out) +
                                ", later " + num(again);
        return fell && out < 0.2 && gathered ? ok(why) : fail(why);
    }

    Outcome laterWindow() {
        const pid_t pid = openTerminal("laterterm", "50x8+300+700");
        const xcb_window_t later = waitClient("laterterm");
        if (later == XCB_NONE) return fail("the later xterm did not open");
        later_ = later;
        settle({term_, gtk_, later});
        double seen = 0;
        if (!snowOverTerminal(later, 20, &seen)) return fail("no snow over it: " + num(seen));
        // Where a tiling layout resized every window, each collects anew.
        Outcome piles = pileOn({{"later xterm", later}, {"xterm", term_}, {"gtk", gtk_}}, 40, 3, 0.3);
        if (!c_.tiling) desk_.end(pid), later_ = XCB_NONE;
        if (piles.verdict != Verdict::ok) return piles;
        return ok("snow over it " + num(seen) + "; " + piles.why);
    }

    Outcome tabbedAndStacked() {
        std::string why;
        for (const char* layout : {"tabbed", "stacking"}) {
            if (desk_.run({"i3-msg", std::string("layout ") + layout}) != 0) return fail(std::string("i3-msg layout ") + layout);
            settle({term_, gtk_, later_});
            // The focused window shows; its container's bar is the visible top edge.
            const Outcome piles = pileOn({{layout, later_}}, 30, 3, 0.3);
            if (piles.verdict != Verdict::ok) return piles;
            why += piles.why;
        }
        desk_.run({"i3-msg", "layout splith"});
        settle({term_, gtk_, later_});
        return ok(why);
    }

    Outcome fullScreen() {
        const std::string id = std::to_string(term_);
        // In front and focused: a full-screen window left behind another, or without the
        // focus (xfwm4 then keeps its panels above it), is not what covers the screen.
        desk_.run({"wmctrl", "-i", "-a", id});
        if (desk_.run({"wmctrl", "-i", "-r", id, "-b", "add,fullscreen"}) != 0) return fail("wmctrl failed");
        const QRect scr = screen(0);
        // i3 keeps a border of a pixel.
        auto covers = [&] {
            const auto r = clientRect(desk_, term_);
            return r && r->adjusted(-2, -2, 2, 2).contains(scr);
        };
        if (!waitFor([&] { return isFullScreen(desk_, term_) && covers(); }, 15))
            return fail("the terminal did not go full screen: " + rect(clientRect(desk_, term_).value_or(QRect())));
        // Clear within a few seconds, and staying clear.
        double most = 0;
        const bool cleared = waitFor([&] { return snowShare(desk_.screenshot(), scr) < 0.00005; }, 8);
        waitFor(
            [&] {
                most = std::max(most, snowShare(desk_.screenshot(), scr));
                return false;
            },
            1.5);
        std::string others;
        bool othersSnow = true;
        for (int i = 1; i < c_.screens; ++i) {
            double v = 0;
            othersSnow = othersSnow && waitFor([&] { return (v = snowShare(desk_.screenshot(), screen(i))) > 0.0002; }, 5);
            others += "; screen " + std::to_string(i) + " snow " + num(v);
        }
        desk_.run({"wmctrl", "-i", "-r", id, "-b", "remove,fullscreen"});
        waitFor([&] { return !isFullScreen(desk_, term_); }, 10);
        settle({term_});
        double back = 0;
        const bool returned = snowOverTerminal(term_, 15, &back);
        const std::string why = "snow over the full-screen window " + num(most) + others +
                                "; after, over the terminal " + num(back);
        if (!cleared || most > 0.0002) return fail(why);
        if (!othersSnow) return fail("the other screen lost its snow: " + why);
        return returned ? ok(why) : fail("the snow did not come back: " + why);
    }

    void wallpaperPhase() {
        // Where nothing draws the desktop's picture, the setting alone tells.
        const bool undrawn = !c_.backgroundUndrawn.empty();
        if (c_.tiling) {
            // An empty workspace shows the desktop.
            desk_.run({"i3-msg", "workspace 2"});
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        const int on = c_.screens - 1; // the last screen, away from the panels of a two-screen case
        const QRect open = c_.tiling ? screen(on).adjusted(400, 300, -400, -300)
                                     : (c_.screens > 1 ? screen(on).adjusted(300, 200, -300, -200)
                                                       : QRect(720, 600, 260, 380));
        const QRect icons(0, 30, 240, 400);
        const auto before = background();
        const QImage calm = desk_.screenshot();
        startSnow("enabled=false\ngarlands=false\nfir=false\nwallpaper=photo:village.jpg\n", {"--debug"});
        QImage shown;
        check("wallpaper shown", [&] {
            if (!c_.backgroundUndrawn.empty()) {
                std::optional<std::string> now;
                // The program names its own copy of the picture.
                const bool named = waitFor([&] { now = background(); return now && !now->empty() && now != before; }, 30);
                const std::string why = "the setting names '" + now.value_or("?") + "' (" + c_.backgroundUndrawn + ")";
                return named ? ok(why) : fail(why);
            }
            double d = 0;
            const bool changed = waitFor([&] { return (d = meanDifference(calm, desk_.screenshot(), open)) > 25; }, 30);
            // Judged once a cross-fade has ended.
            QImage last = desk_.screenshot();
            waitFor([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                shown = desk_.screenshot();
                const bool still = meanDifference(last, shown, open) < 0.5;
                last = shown;
                return still;
            }, 20);
            d = meanDifference(calm, shown, open);
            return changed && d > 25 ? ok("the open desktop changed by " + num(d)) : fail("the open desktop changed by " + num(d));
        });
        if (QDir().mkpath(shotsDir())) shown.save(shotsDir() + "/" + QString::fromStdString(c_.name) + "-wallpaper.png");
        check("wallpaper under icons", [&] {
            if (!c_.desktopIcons) return skipped("no desktop icons here");
            if (!c_.backgroundUndrawn.empty()) return skipped(c_.backgroundUndrawn);
            const double iconsKept = sameShare(calm, shown, icons), openKept = sameShare(calm, shown, open);
            const std::string why = "unchanged where the icons are " + num(iconsKept) + ", on the open desktop " + num(openKept);
            // Icons are thin line art on some desktops (pcmanfm-qt): a share of a hundredth
            // kept is icons; a covering picture keeps none beyond chance.
            return iconsKept > 0.01 && iconsKept > 3 * openKept ? ok(why) : fail(why);
        });
        const int status = desk_.end(snow_);
        check("background restored", [&] {
            std::optional<std::string> after;
            double d = 255;
            const bool same = waitFor([&] {
                                                   after = background();
                                                   d = meanDifference(calm, desk_.screenshot(), open);
                                                   return after == before && (d < 6 || undrawn); }, 20);
            const std::string why = (c_.backgroundQuery.empty() ? std::string("screen only") : "setting '" + before.value_or("?") + "' now '" + after.value_or("?") + "'") +
                                    ", picture off by " + num(d) + ", the program ended with " + std::to_string(status);
            return same ? ok(why) : fail(why);
        });
        check("background after a crash", [&] {
            // Killed while the picture shows; the next start, with the wallpaper off,
            // puts the user's background back (the settings file keeps what it stored).
            startSnow("enabled=false\ngarlands=false\nfir=false\nwallpaper=photo:village.jpg\n", {"--debug"});
            double d = 0;
            const bool showing = c_.backgroundUndrawn.empty()
                                     ? waitFor([&] { return (d = meanDifference(calm, desk_.screenshot(), open)) > 25; }, 30)
                                     : waitFor([&] { return background() != before; }, 30);
            if (!showing) return fail("the wallpaper did not show: " + num(d));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            kill(snow_, SIGKILL);
            desk_.end(snow_);
            {
                QSettings ini(QString::fromStdString(s_.config() + "/snihoviia/snihoviia.ini"), QSettings::IniFormat);
                ini.setValue("wallpaper", QString());
            }
            snow_ = desk_.spawn({program(), "--debug"}, {}, "snow.log");
            std::optional<std::string> after;
            const bool same = waitFor([&] {
                                                   after = background();
                                                   d = meanDifference(calm, desk_.screenshot(), open);
                                                   return after == before && (d < 6 || undrawn); }, 30);
            desk_.end(snow_);
            const std::string why = (c_.backgroundQuery.empty() ? std::string("screen only")
                                                                : "setting '" + before.value_or("?") + "' now '" + after.value_or("?") + "'") +
                                    ", picture off by " + num(d);
            return same ? ok(why) : fail(why);
        });
    }

    void report() {
        std::printf("matrix %s summary:", c_.name.c_str());
        for (const auto& r : results_)
            std::printf(" [%s: %s]", r.name.c_str(),
                        r.outcome.verdict == Verdict::ok ? "ok" : r.outcome.verdict == Verdict::skipped ? "skipped" : "fail");
        std::printf("\n");
    }

    struct Result {
        std::string name;
        Outcome outcome;
    };
    const Case& c_;
    Desktop desk_;
    Session s_;
    xcb_window_t term_ = XCB_NONE, gtk_ = XCB_NONE, later_ = XCB_NONE;
    pid_t snow_ = -1;
    std::string activated_ = "an embedded icon clicked"; // how our menu was last asked for
    std::vector<QRect> panels_;
    QImage calm_, shot_;
    std::vector<Result> results_;
};

void runCase(const std::string& name) {
    const Case& c = caseNamed(name);
    for (const std::string& p : c.programs) {
        const std::string found = "command -v '" + p + "' >/dev/null 2>&1";
        if (std::system(found.c_str()) != 0) GTEST_SKIP() << p << " is not installed";
    }
    CaseRun(c).run();
}

TEST(Matrix, Xfce) { runCase("Xfce"); }
TEST(Matrix, Mate) { runCase("Mate"); }
TEST(Matrix, KdePlasma) { runCase("KdePlasma"); }
TEST(Matrix, Gnome) { runCase("Gnome"); }
TEST(Matrix, Cinnamon) { runCase("Cinnamon"); }
TEST(Matrix, CinnamonShell) { runCase("CinnamonShell"); }
TEST(Matrix, Lxqt) { runCase("Lxqt"); }
TEST(Matrix, I3) { runCase("I3"); }
TEST(Matrix, FluxboxWithoutCompositor) { runCase("FluxboxWithoutCompositor"); }
TEST(Matrix, TwoScreensPanelOnOne) { runCase("TwoScreensPanelOnOne"); }

} // namespace
} // namespace snihoviia
