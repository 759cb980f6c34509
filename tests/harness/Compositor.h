#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace snihoviia::test {

// A headless Wayland compositor with XWayland for one test suite, run as `user` (or
// as this process's user when empty) in a runtime folder of its own. Everything it
// starts, and what those start, ends with it, by pid.
class Compositor {
public:
    virtual ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    bool ready() const { return ready_; }
    const std::string& skipReason() const { return skipReason_; }
    const std::string& dir() const { return dir_; }
    // The XWayland display, once an X client made it start.
    const std::string& display() const { return display_; }
    void setDisplay(std::string d) { display_ = std::move(d); }
    const std::string& waylandDisplay() const { return wayland_; }

    // Starts a program in the session (WAYLAND_DISPLAY, DISPLAY once known, the
    // runtime folder) as the session's user; output goes to `log` in dir().
    pid_t spawn(const std::vector<std::string>& argv, std::map<std::string, std::string> env = {},
                const std::string& log = "spawned.log");
    // Runs a program of the session to its end; its exit status or -1.
    int run(const std::vector<std::string>& argv, double timeoutSeconds = 20);
    std::string readFile(const std::string& name) const;
    // Waits until the XWayland display answers; needs an X client to have asked for it.
    bool waitForDisplay(double seconds);
    // The snow program, started in the session with a settings file of its own and a
    // session bus of its own; stderr and stdout go to snow.log.
    pid_t startSnow(const std::vector<std::string>& args, const std::string& ini,
                    std::map<std::string, std::string> env = {});
    QString snowLog() const { return QString::fromStdString(readFile("snow.log")); }

    virtual QImage screenshot() = 0;

protected:
    Compositor() = default;
    // Prepares the folder and, as root, the user; false with a skip reason when this
    // machine cannot.
    bool prepare(const char* user);
    void endAll();

    bool ready_ = false;
    std::string skipReason_;
    std::string dir_;
    std::string user_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string display_;
    std::string wayland_;
    // Passed to every program of the session, as the compositor passes it to its own.
    std::map<std::string, std::string> sessionEnv_;
    // The program gets a session bus of its own unless the session has one.
    bool ownBus_ = true;
    // The program as the session's user can run it.
    std::string binary_ = SNIHOVIIA_BINARY;
    std::vector<pid_t> pids_;
};

// sway with the headless backend and the pixman renderer, one 1280×800 output, a
// bar at the top (or `barPosition`) and every window floating. Talks to it over its
// IPC socket.
class Sway : public Compositor {
public:
    // `extraConfig`: more lines for its configuration; `floating`: every window floats
    // (else sway tiles them).
    explicit Sway(const char* barPosition = "top", const std::string& extraConfig = {}, bool floating = true);
    ~Sway() override;
    const QByteArray& socket() const { return socket_; }
    // Runs sway commands; whether all succeeded.
    bool command(const QString& cmd);
    std::optional<QByteArray> tree();
    // A window's frame as sway has it (title bar included), by owner.
    std::optional<QRect> frameOf(pid_t pid);
    // The two windows the suites watch, side by side: foot (a native Wayland client),
    // 480 × 300 at (80, footTop), and xterm (through XWayland), 440 × 280 at
    // (700, xtermTop), with this process let in to look at XWayland's windows. False
    // where XWayland's display or the windows did not come.
    bool openTwoWindows(int footTop, int xtermTop, pid_t& foot, pid_t& xterm);
    // The owner of the window that has the keyboard focus; -1 when none or unknown.
    int32_t focusedPid();
    // A click of the left button at `at` (layout coordinates) with the seat's cursor.
    bool click(QPoint at);
    QImage screenshot() override;
    // One output only, at its own scale.
    QImage screenshot(const std::string& output);

private:
    QByteArray socket_;
};

// kwin_wayland with the virtual backend and XWayland, on a session bus of its own that
// the programs of the session share (the program finds KWin there). It composites with
// OpenGL (llvmpipe will do) where it can, for its screenshot interface works only then;
// else with QPainter, and takes no screenshots.
class KWin : public Compositor {
public:
    KWin();
    ~KWin() override;
    // The whole workspace through org.kde.KWin.ScreenShot2 (its caller check is off in
    // this KWin); empty where it cannot take one.
    QImage screenshot() override;
    bool takesScreenshots() const { return openGL_; }
    // Runs a KWin script; what it printed with `say(...)`, one entry per call, once it
    // ended. Nothing when KWin refused it or it threw.
    std::optional<std::vector<QString>> script(const QString& body);
    // A left click at a point, through KWin's fake input (its permission check is off
    // in this KWin): the compositor routes it as a real one.
    bool click(QPoint at);

private:
    std::string log_; // KWin's output, where the scripts' lines go
    bool openGL_ = false;
    int scripts_ = 0;
};

// GNOME Shell headless under Wayland (--virtual-monitor, XWayland), or on an Xvfb of
// its own (`x11`), with a private system bus (its login manager proxy needs one) and a
// session bus the programs of the session share. Сніговія's extension is installed as
// the package installs it (a system extension, through XDG_DATA_DIRS) and, when
// `extensionOn`, enabled from the start; a test-only extension opens the shell's Eval.
class GnomeShell : public Compositor {
public:
    explicit GnomeShell(bool x11 = false, bool extensionOn = true);
    ~GnomeShell() override;
    // Runs JavaScript in the shell (org.gnome.Shell.Eval); its result as JSON text, or
    // nothing when it threw.
    std::optional<QString> eval(const QString& js);
    // The whole stage through org.gnome.Shell.Screenshot (as org.gnome.Screenshot, the
    // name the shell allows).
    QImage screenshot() override;
    // A left click at a point through a Clutter virtual pointer: mutter's own input path.
    bool click(QPoint at);
    // Turns Сніговія's extension on or off as the user would (the shell's setting).
    bool setExtensionOn(bool on);
    // Exactly these extensions on (the tests' own stays on too).
    bool setExtensions(const std::vector<std::string>& uuids);
    // The session bus address, for D-Bus calls of the tests.
    const std::string& bus() const { return bus_; }
    bool x11() const { return x11_; }

private:
    std::string bus_;
    bool x11_ = false;
};

// weston with the headless backend, pixman, and XWayland.
class Weston : public Compositor {
public:
    Weston();
    ~Weston() override;
    QImage screenshot() override;
};

// The program's overlay windows mapped on the X display `display` (viewable windows of
// its class that bypass the window manager); -1 when the display does not answer.
int mappedOverlays(const std::string& display);

// Within `seconds`, every frame carries a pile and the strip `ground` lies under snow;
// the last screenshot is saved as `png` in the compositor's folder.
::testing::AssertionResult piledAndOnTheGround(Compositor& c, const std::vector<QRect>& frames, const QRect& ground,
                                               const char* png, double seconds);

// A window moved from `old` to `moved`: the pile leaves the old top within 3 s (the
// compositor's word woke the tracker) and snow collects on the new one within 20 s.
// The last screenshot is saved as `png`.
::testing::AssertionResult shedsAndCollectsAnew(Compositor& c, const QRect& old, const QRect& moved, const char* png);

} // namespace snihoviia::test
