#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace snihoviia::test {

// An xcb reply, freed when it goes out of scope.
template <class T> struct Freed {
    T* p;
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Polls `condition` every 20 ms until it holds or `seconds` have passed.
bool waitFor(const std::function<bool()>& condition, double seconds);

// Share of pixels in `band` bright enough to be snow (the desktop, the test windows
// and the frames' edges are darker or greyer than this).
double snowShare(const QImage& img, QRect band);
// A strip `depth` pixels high just above a window's frame, inside its width.
QRect stripAbove(const QRect& frame, int depth = 5);

// A private X desktop for one test: Xvfb on a display it picks itself, openbox, and
// picom with the xrender backend unless asked not to. Several screens side by side
// run on Xorg with the dummy video driver instead (Xvfb lists no RandR monitors, so
// Qt would see one screen); that needs root, see skipReason(). Every process it
// starts ends with it, by pid, also when the test fails; children also die with the
// test process.
class Desktop {
public:
    struct Options {
        QSize size{1280, 800}; // of each screen
        bool compositor = true;
        int screens = 1; // side by side, left to right, the first one primary
        bool sharedMemory = true; // MIT-SHM offered, as by a server on this machine
        // The window manager, with its arguments; none for a caller that starts its own.
        std::vector<std::string> windowManager{"openbox"};
        // Whether the manager publishes _NET_FRAME_EXTENTS (i3 does not); without
        // them a window counts as framed once the manager has reparented and mapped it.
        bool frameExtents = true;
        // A session bus of its own and a fresh home (HOME and the XDG folders under
        // dir()) for every program it starts, the window manager first.
        bool session = false;
        // Also end what started programs leave behind: daemons that detach, services a
        // session bus starts on demand. They become this process's children (it is their
        // subreaper), so they are known by pid and ended with the desktop.
        bool adoptOrphans = false;
    };
    Desktop();
    explicit Desktop(Options options);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool ready() const { return ready_; }
    // Why this machine cannot run such a desktop at all (empty when it can); a test
    // skips with it. A desktop that could start but did not is not ready, and no
    // reason is given: that is a failure.
    const std::string& skipReason() const { return skipReason_; }
    const std::string& display() const { return display_; }
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }
    QString dir() const { return QString::fromStdString(dir_); }
    // What every program started here gets on top of ours (the session's bus and home).
    const std::map<std::string, std::string>& environment() const { return environment_; }

    // Starts a program on this desktop; its output goes to `log` (a file in dir()).
    pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                const std::string& log = "spawned.log");
    // Runs a program to its end; its exit status, or -1.
    int run(const std::vector<std::string>& argv, double timeoutSeconds = 10);
    // Runs a program to its end and gives what it wrote to its standard output (its
    // errors go to commands.log); nullopt when it failed or did not end in time.
    std::optional<std::string> output(const std::vector<std::string>& argv, double timeoutSeconds = 10);
    // Variables every program started from now on gets (an empty value unsets one);
    // those given to spawn() itself win.
    void setEnv(const std::string& name, const std::string& value) { environment_[name] = value; }
    // A session bus of the desktop's own (dbus-launch), given to every program started
    // from now on and ended with the desktop; false when none started.
    bool startSessionBus();
    bool alive(pid_t pid) const;
    // Ends one started process (SIGTERM, then SIGKILL after 3 s); its exit status or -1.
    int end(pid_t pid);

    bool startCompositor();
    void stopCompositor();

    // Screens of a several-screen desktop, by index (RandR output DUMMY<index>):
    // where each one starts out, switched off, or switched on at `topLeft`. Returns
    // whether the server took the change (the root window follows it) and the
    // compositor, if one runs, took on the new root size.
    QRect initialScreen(int index) const;
    bool switchScreenOff(int index);
    bool placeScreen(int index, QPoint topLeft);
    // The root window's size now.
    QSize rootSize();

    // A top-level window of our own: dark, at the given client geometry, with the
    // given extra properties set before mapping. Waits until the window manager has
    // framed and mapped it (the server has mapped it, for one that bypasses it).
    struct WindowPlan {
        QRect geometry;
        std::optional<double> opacity;
        std::optional<std::string> type; // an _NET_WM_WINDOW_TYPE_… atom name
        uint32_t pid = 0;                 // _NET_WM_PID; 0 = this process
        bool withPid = true;              // false: no _NET_WM_PID at all
        bool selectButtons = false;
        // Bypassing the window manager, as menus and tooltips do: mapped, not framed.
        bool overrideRedirect = false;
        uint32_t colour = 0x26262c;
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
    // The frame window itself: a manager that frames a client anew gives it a new one.
    std::optional<xcb_window_t> frameWindowOf(xcb_window_t client);
    // _NET_CLIENT_LIST_STACKING, front-most first.
    std::vector<xcb_window_t> stacking();
    // Whether a button press arrived for a window opened with selectButtons.
    bool sawButtonPress(xcb_window_t w);

    QImage screenshot();
    // The pixels of `area` (window coordinates, inside it) of one window, alpha and all.
    QImage windowImage(xcb_window_t w, QRect area);
    // The largest mapped window of process `pid` that bypasses the window manager
    // (its overlay), or XCB_NONE.
    xcb_window_t overlayOf(pid_t pid);
    xcb_atom_t atom(const char* name);

private:
    bool startX(const Options& options);
    bool startServer(std::vector<std::string> argv, const std::string& log);
    bool startSession();
    std::vector<std::string> xorgCommand(const Options& options);
    bool setUpScreens();
    bool changeScreens(const std::vector<std::string>& xrandr);
    xcb_window_t createWindow(const WindowPlan& plan);
    bool waitFramed(xcb_window_t w, QRect clientGeometry, double seconds);
    void stopAll();
    void endOrphans();

    bool ready_ = false;
    std::string skipReason_;
    Options options_;
    std::string display_;
    std::string dir_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    pid_t server_ = -1; // Xvfb or Xorg
    pid_t compositor_ = -1;
    std::vector<pid_t> pids_;
    std::vector<xcb_window_t> pressed_;
    std::map<std::string, std::string> environment_;
};

// The window tree below `from`, each window's children bottom first: `visit` gets a
// child, its attributes (null where they could not be read) and its depth (0 for the
// children of `from`), and says whether to go below it.
void walkTree(xcb_connection_t* c, xcb_window_t from,
              const std::function<bool(xcb_window_t w, const xcb_get_window_attributes_reply_t* attributes, int depth)>& visit,
              int depth = 0);

} // namespace snihoviia::test
