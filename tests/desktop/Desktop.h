#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace snihoviia::test {

// Polls `condition` every 20 ms until it holds or `seconds` have passed.
bool waitFor(const std::function<bool()>& condition, double seconds);

// A private X desktop for one test: Xvfb on a display it picks itself, openbox, and
// picom with the xrender backend unless asked not to. Every process it starts ends
// with it, by pid, also when the test fails; children also die with the test process.
class Desktop {
public:
    struct Options {
        QSize size{1280, 800};
        bool compositor = true;
    };
    Desktop();
    explicit Desktop(Options options);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool ready() const { return ready_; }
    const std::string& display() const { return display_; }
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }
    QString dir() const { return QString::fromStdString(dir_); }

    // Starts a program on this desktop; its output goes to `log` (a file in dir()).
    pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                const std::string& log = "spawned.log");
    // Runs a program to its end; its exit status, or -1.
    int run(const std::vector<std::string>& argv, double timeoutSeconds = 10);
    bool alive(pid_t pid) const;
    // Ends one started process (SIGTERM, then SIGKILL after 3 s); its exit status or -1.
    int end(pid_t pid);

    bool startCompositor();
    void stopCompositor();

    // A top-level window of our own: dark, at the given client geometry, with the
    // given extra properties set before mapping. Waits until the window manager has
    // framed and mapped it.
    struct WindowPlan {
        QRect geometry;
        std::optional<double> opacity;
        std::optional<std::string> type; // an _NET_WM_WINDOW_TYPE_… atom name
        uint32_t pid = 0;                 // _NET_WM_PID; 0 = this process
        bool selectButtons = false;
    };
    xcb_window_t openWindow(const WindowPlan& plan);
    xcb_window_t openWindow(QRect geometry) { return openWindow(plan(geometry)); }
    static WindowPlan plan(QRect geometry) {
        WindowPlan s;
        s.geometry = geometry;
        return s;
    }
    void closeWindow(xcb_window_t w);
    // The window manager's frame around a client, in root coordinates.
    std::optional<QRect> frameOf(xcb_window_t client);
    // _NET_CLIENT_LIST_STACKING, front-most first.
    std::vector<xcb_window_t> stacking();
    // Whether a button press arrived for a window opened with selectButtons.
    bool sawButtonPress(xcb_window_t w);

    QImage screenshot();
    xcb_atom_t atom(const char* name);

private:
    bool startX(const Options& options);
    xcb_window_t createWindow(const WindowPlan& plan);
    bool waitFramed(xcb_window_t w, QRect clientGeometry, double seconds);
    void stopAll();

    bool ready_ = false;
    std::string display_;
    std::string dir_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    pid_t xvfb_ = -1;
    pid_t compositor_ = -1;
    std::vector<pid_t> pids_;
    std::vector<xcb_window_t> pressed_;
};

} // namespace snihoviia::test
