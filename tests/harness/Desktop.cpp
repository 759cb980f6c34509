/*
 * Builds a private X11 desktop for a test: a temporary folder, an X server, then on request a
 * session bus, a window manager and a compositor, with test windows and pictures of the screen on
 * top. The constructor takes these steps in order and returns at the first failure without setting
 * ready_, so callers check that before anything else. The members' own X requests share the
 * connection c_, which needs the display number the server reports. Programs started with spawn()
 * are recorded in pids_, and stopAll() ends them newest first, then the server. Waits poll a
 * condition against a deadline instead of sleeping a fixed time.
 */
#include "Desktop.h"

#include "XorgScreens.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace snihoviia::test {

namespace {
// The server's root background, seen only where no compositor paints.
constexpr QRgb rootColour = 0xFF34405A;
} // namespace

namespace {

// Seconds on the steady clock, so a change of the wall clock cannot stretch or cut a deadline.
// Only differences between two calls mean anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// In a freshly forked child: die with the test, then become `argv`.
[[noreturn]] void becomeChild(const std::vector<std::string>& argv, const std::string& display,
                              const std::map<std::string, std::string>& env, int outFd) {
    // The setting survives the exec, so this program goes even when the test crashes before
    // stopAll(). It covers this one process: what the program forks in turn does not inherit it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (outFd >= 0) {
        dup2(outFd, 1);
        dup2(outFd, 2);
    }
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    // An empty value removes the variable instead of setting it to nothing. This runs after
    // DISPLAY is set, so an entry of that name wins over the `display` argument.
    for (const auto& [k, v] : env) {
        if (v.empty()) unsetenv(k.c_str());
        else setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers copied
    // from the test process, which would otherwise run or be written twice; 127 is the shell's
    // status for a command not found, and run() hands it on.
    _exit(127);
}

} // namespace

// The share of near-white pixels in `band`, from 0 to 1. The band is first cut to the image and
// the share is of what remains: a 100 × 10 band with five rows off the image is judged on 500
// pixels. A band wholly outside gives 0, which also avoids a division by zero.
double snowShare(const QImage& img, QRect band) {
    band = band.intersected(img.rect());
    if (band.isEmpty()) return 0;
    int bright = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <= here.
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            // All three channels must be bright, so a saturated colour does not count as snow, nor
            // does the root colour (52, 64, 90).
            if (qRed(p) > 225 && qGreen(p) > 225 && qBlue(p) > 225) ++bright;
        }
    return double(bright) / (band.width() * band.height());
}

// The strip ends on the row just above the frame and leaves out an eighth of the width at each
// end. A frame 400 wide at (100, 200) with depth 10 gives (150, 190), 300 × 10.
QRect stripAbove(const QRect& frame, int depth) {
    const int inset = frame.width() / 8;
    return QRect(frame.left() + inset, frame.top() - depth, frame.width() - 2 * inset, depth);
}

// The condition is tried before the clock is looked at, so it runs at least once even with zero
// seconds, and once more after the last sleep. The deadline does not interrupt a condition that
// blocks, so the call may last longer than `seconds`.
bool waitFor(const std::function<bool()>& condition, double seconds) {
    const double deadline = now() + seconds;
    while (true) {
        if (condition()) return true;
        if (now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Desktop::Desktop() : Desktop(Options{}) {}

Desktop::Desktop(Options options) : options_(options) {
    // mkdtemp writes the chosen name into this array, so it has to be a writable copy and not a
    // pointer to the literal.
    char tmpl[] = "/tmp/snihoviia-test-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    // Descendants whose own parent exits are handed to this process from now on, which is how
    // endOrphans() finds them by parent pid. It has to come before the first program is started.
    if (options.adoptOrphans) prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (!startX(options)) return;
    if (options.session && !startSession()) return;
    if (options.windowManager.empty()) {
        ready_ = true;
        return;
    }
    spawn(options.windowManager, {}, options.windowManager.front() + ".log");
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const bool wm = waitFor(
        [&] {
            auto cookie = xcb_get_property(c_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1);
            Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(c_, cookie, nullptr)};
            // The property holds one window id, 4 bytes. While no manager has set it, the server
            // still replies, but with length 0.
            return r && xcb_get_property_value_length(r.p) == 4;
        },
        30); // marco reads every theme there is first: seconds under load
    if (!wm) return;
    // The manager announces itself before it manages anything; a first window that
    // it frames proves it is ready.
    bool framed = false;
    // A fresh probe for each try, at most 20 × 0.5 s = 10 s in all. It is closed whether or not it
    // was framed, so the desktop starts out without it.
    for (int attempt = 0; attempt < 20 && !framed; ++attempt) {
        const xcb_window_t probe = createWindow(plan(QRect(0, 0, 200, 100)));
        framed = waitFramed(probe, QRect(0, 0, 200, 100), 0.5);
        closeWindow(probe);
    }
    if (!framed) return;
    if (options.compositor && !startCompositor()) return;
    // The compositor owns its selection before it has painted anything: until its first
    // frame the screen shows the server's root colour, then black, and a picture of the
    // desktop taken then is not what the desktop shows a moment later. picom paints a
    // root that has no background pixmap in a grey of its own: that is its first frame.
    if (options.compositor) {
        // Looks at the middle pixel only, without its top byte. A desktop that stays black or in
        // the root colour there uses up the 15 s and is not reported ready.
        const bool painted = waitFor(
            [&] {
                const QImage shot = screenshot();
                if (shot.isNull()) return false;
                const QRgb c = shot.pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFF;
                return c != 0 && c != (rootColour & 0xFFFFFF);
            },
            15);
        if (!painted) return;
    }
    ready_ = true;
}

Desktop::~Desktop() { stopAll(); }

bool Desktop::startSession() {
    const std::string home = dir_ + "/home";
    // Filled before the bus is spawned, because spawn() copies this map for each program: the
    // daemon and all that start after it see the same private folders.
    environment_ = {{"HOME", home},
                    {"XDG_CONFIG_HOME", home + "/.config"},
                    {"XDG_DATA_HOME", home + "/.local/share"},
                    {"XDG_CACHE_HOME", home + "/.cache"},
                    {"XDG_RUNTIME_DIR", dir_ + "/runtime"},
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_ + "/bus"},
                    // The desktop's own Qt programs (pcmanfm-qt, plasmashell) on this
                    // display, also when the tests run with another platform.
                    {"QT_QPA_PLATFORM", "xcb"}};
    std::error_code error;
    for (const char* sub : {"/home/.config", "/home/.local/share", "/home/.cache", "/runtime"})
        std::filesystem::create_directories(dir_ + sub, error);
    // The runtime folder has to be open to its owner alone, as the XDG rules for XDG_RUNTIME_DIR
    // ask; create_directories() alone would leave that to the umask.
    std::filesystem::permissions(dir_ + "/runtime", std::filesystem::perms::owner_all, error);
    spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + dir_ + "/bus"}, {},
          "dbus.log");
    // The daemon creates the socket file when it binds its address, so the file's appearance
    // stands for a bus that clients can reach.
    return waitFor([&] { return access((dir_ + "/bus").c_str(), F_OK) == 0; }, 10);
}

// One screen runs on Xvfb; more run on Xorg, whose outputs xrandr can then place and switch off.
// The steps depend on each other: the server gives display_, the connection gives root_, and the
// xrandr and xsetroot programs find the server through display_.
bool Desktop::startX(const Options& options) {
    std::vector<std::string> argv;
    if (options.screens > 1) {
        argv = xorgCommand(options);
        if (argv.empty()) return false;
    } else {
        const std::string screen = std::to_string(options.size.width()) + "x" +
                                   std::to_string(options.size.height()) + "x24";
        argv = {"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
        if (!options.sharedMemory) argv.insert(argv.end(), {"-extension", "MIT-SHM"});
    }
    if (!startServer(argv, options.screens > 1 ? "xorg.out" : "xvfb.log")) return false;
    c_ = xcb_connect(display_.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for; a null
    // check would not notice. stopAll() disconnects it in either case.
    if (xcb_connection_has_error(c_)) return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    if (options.screens > 1 && !setUpScreens()) return false;
    // Gives the root the known colour, here "#34405a", that the constructor later takes as a sign
    // that the compositor has not painted yet.
    return run({"xsetroot", "-solid", QString::asprintf("#%06x", rootColour & 0xFFFFFF).toStdString()}) == 0;
}

// Starts the server with `-displayfd`: it takes the first display number nobody
// holds and tells us which once it accepts connections.
bool Desktop::startServer(std::vector<std::string> argv, const std::string& log) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    argv.push_back("-displayfd");
    // The server inherits the pipe's write end under this same number: pipe() does not mark it
    // close-on-exec, so it survives both the fork and the exec.
    argv.push_back(std::to_string(fds[1]));
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int out = open((dir_ + "/" + log).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        becomeChild(argv, "", {}, out);
    }
    // With the parent's copy closed, the server holds the only write end. If it dies early, read()
    // reports the end of the pipe at once and the loop does not wait out its 15 s.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    // Kept apart from pids_, so that stopAll() can end the clients first and the server after
    // them.
    server_ = pid;
    std::string number;
    const double deadline = now() + 15;
    // The number may arrive in pieces, so only the newline marks it as whole: "7\n" becomes the
    // display ":7". The poll wakes every 100 ms to let the deadline be checked.
    while (number.find('\n') == std::string::npos && now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

// An empty command means that this machine cannot run the server; skipReason_ then says why.
std::vector<std::string> Desktop::xorgCommand(const Options& options) {
    skipReason_ = xorg::unavailableReason();
    if (!skipReason_.empty()) return {};
    const std::string conf = dir_ + "/xorg.conf";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the server is started with it.
    std::ofstream(conf) << xorg::config(options.size, options.screens);
    return {"Xorg", "-config", conf, "-logfile", dir_ + "/xorg.log", "-noreset", "-nolisten", "tcp",
            "-novtswitch", "-sharevts"};
}

// The mode has to exist before an output can take it, and an output has to have it before it can
// be used. The screens then go side by side in a single xrandr call: two of 800 × 600 sit at x = 0
// and x = 800, and the root must end up 1600 × 600.
bool Desktop::setUpScreens() {
    const QSize size = options_.size;
    if (run(xorg::newModeCommand(size)) != 0) return false;
    std::vector<std::string> place{"xrandr"};
    for (int i = 0; i < options_.screens; ++i) {
        if (run({"xrandr", "--addmode", xorg::output(i), xorg::modeName(size)}) != 0) return false;
        const QRect g = initialScreen(i);
        place.insert(place.end(), {"--output", xorg::output(i), "--mode", xorg::modeName(size),
                                   "--pos", xorg::position(g.x(), g.y())});
        if (i == 0) place.push_back("--primary");
    }
    return run(place) == 0 && rootSize() == QSize(size.width() * options_.screens, size.height());
}

QRect Desktop::initialScreen(int index) const {
    return QRect(QPoint(index * options_.size.width(), 0), options_.size);
}

bool Desktop::switchScreenOff(int index) {
    // xrandr also shrinks the root window to the screens left, moved to the origin.
    return changeScreens({"xrandr", "--output", xorg::output(index), "--off"});
}

// The mode is given along with the position, so this also turns on again a screen that
// switchScreenOff() turned off.
bool Desktop::placeScreen(int index, QPoint topLeft) {
    return changeScreens({"xrandr", "--output", xorg::output(index), "--mode",
                          xorg::modeName(options_.size), "--pos",
                          xorg::position(topLeft.x(), topLeft.y())});
}

// picom 9.1 now and then misses the root window's change of size when it comes
// while it is still taking on newly mapped windows; it then paints the old area
// only, and a screen that grew or moved stays unpainted whatever the program draws.
// Tests change screens once the program's windows are on screen; this says so
// when the compositor missed it anyway.
bool Desktop::changeScreens(const std::vector<std::string>& xrandr) {
    const std::string log = dir_ + "/picom.log";
    // Counted before the change, so that only sizes logged afterwards can match. Going back to an
    // earlier size would otherwise be satisfied by the old line.
    const size_t seen = xorg::compositorRootSizes(log).size();
    if (run(xrandr) != 0) return false;
    if (compositor_ <= 0) return true;
    const QSize root = rootSize();
    // position() serves here to format a width and a height, in the form the sizes from the log
    // are compared in.
    const std::string want = xorg::position(root.width(), root.height());
    const bool followed = waitFor(
        [&] {
            const auto sizes = xorg::compositorRootSizes(log);
            return std::find(sizes.begin() + long(std::min(seen, sizes.size())), sizes.end(),
                             want) != sizes.end();
        },
        3);
    if (!followed)
        std::fprintf(stderr, "the compositor did not take on the root size %s (see %s)\n",
                     want.c_str(), log.c_str());
    return followed;
}

QSize Desktop::rootSize() {
    // No reply gives an invalid QSize, which equals no real size.
    Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr)};
    return g ? QSize(g->width, g->height) : QSize();
}

bool Desktop::startCompositor() {
    if (compositor_ > 0) return true;
    std::vector<std::string> argv{"picom", "--backend", "xrender", "--no-fading-openclose"};
    // It says when it has seen the root window change size (see compositorFollows()).
    if (options_.screens > 1) argv.push_back("--log-level=info");
    compositor_ = spawn(argv, {}, "picom.log");
    // A compositing manager for screen 0 claims this selection, so an owner means that one is
    // running. It does not mean that anything has been painted, which the constructor checks
    // separately.
    const xcb_atom_t cm = atom("_NET_WM_CM_S0");
    return waitFor(
        [&] {
            Freed<xcb_get_selection_owner_reply_t> r{
                xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, cm), nullptr)};
            return r && r->owner != XCB_NONE;
        },
        10);
}

// Resetting the pid lets startCompositor() start a new one, and tells changeScreens() that there
// is no compositor to wait for.
void Desktop::stopCompositor() {
    if (compositor_ > 0) end(compositor_);
    compositor_ = -1;
}

// Entries of `env` replace those of environment_, and an empty value unsets the variable. Logs are
// opened for appending, so several commands can share one. A program that cannot be executed still
// yields a pid; its child then exits with 127.
pid_t Desktop::spawn(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env, const std::string& log) {
    const int fd = open((dir_ + "/" + log).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::map<std::string, std::string> all = environment_;
    for (const auto& [k, v] : env) all[k] = v;
    const pid_t pid = fork();
    if (pid == 0) becomeChild(argv, display_, all, fd);
    if (fd >= 0) close(fd);
    if (pid > 0) pids_.push_back(pid);
    return pid;
}

// Collects what the program writes to standard output. Nothing is returned when it times out, dies
// by a signal or exits with another status than 0, even if it had printed something.
std::optional<std::string> Desktop::output(const std::vector<std::string>& argv, double timeoutSeconds) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const int err = open((dir_ + "/commands.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The streams are wired here, errors to the log and output to the pipe, and becomeChild()
        // gets -1 so that it leaves them as they are.
        if (err >= 0) dup2(err, 2);
        dup2(fds[1], 1);
        becomeChild(argv, display_, environment_, -1);
    }
    // Without this the parent would itself keep the pipe open, and read() could not see its end
    // when the program finishes.
    close(fds[1]);
    if (err >= 0) close(err);
    if (pid < 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    const double deadline = now() + timeoutSeconds;
    while (now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // A program that left a child holding the pipe has ended by now, or is ended.
    if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::max(0.5, deadline - now()))) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

bool Desktop::startSessionBus() {
    const auto said = output({"dbus-launch", "--sh-syntax"});
    if (!said) return false;
    // DBUS_SESSION_BUS_ADDRESS='unix:…';  …  DBUS_SESSION_BUS_PID=1234;
    auto value = [&](const std::string& name) -> std::string {
        // The "=" keeps a line such as "export DBUS_SESSION_BUS_PID;" from matching. The value
        // runs to the next semicolon and loses its quotes: DBUS_SESSION_BUS_PID=1234; gives 1234.
        const size_t at = said->find(name + "=");
        if (at == std::string::npos) return {};
        std::string v = said->substr(at + name.size() + 1);
        v = v.substr(0, v.find(';'));
        if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
        return v;
    };
    const std::string address = value("DBUS_SESSION_BUS_ADDRESS");
    const std::string pid = value("DBUS_SESSION_BUS_PID");
    if (address.empty() || pid.empty()) return false;
    // The first one ended after the clients, as it was started before them.
    pids_.insert(pids_.begin(), pid_t(std::stol(pid)));
    setEnv("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}

// The program's exit status, or -1 when it could not be forked, ran out of time or died by a
// signal. A program that was not found gives 127.
int Desktop::run(const std::vector<std::string>& argv, double timeoutSeconds) {
    const pid_t pid = spawn(argv, {}, "commands.log");
    if (pid <= 0) return -1;
    int status = 0;
    const bool done = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutSeconds);
    // The program is reaped in this function, so its pid must not stay listed: the system may give
    // the number to another process before stopAll() goes through the list.
    std::erase(pids_, pid);
    if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Desktop::alive(pid_t pid) const {
    // Asked without reaping, so that end() still gets the exit status.
    siginfo_t info{};
    // With WNOHANG, waitid succeeds and leaves si_pid at 0 while the child still runs. For a pid
    // that is not a child of this process it fails, and the answer is false.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

int Desktop::end(pid_t pid) {
    // Taken off the list before anything else, which is what makes the loop in stopAll() come to
    // an end.
    std::erase(pids_, pid);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD) {
        // Not ours to reap (a daemon's child, when orphans are not adopted).
        kill(pid, SIGTERM);
        // Signal 0 sends nothing and only asks whether the process exists, as one that is not our
        // child cannot be waited for. Its exit status stays unknown, hence -1.
        if (!waitFor([&] { return kill(pid, 0) != 0; }, 3)) kill(pid, SIGKILL);
        return -1;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The program gets 3 s to shut down by itself before it is killed; the blocking waitpid after
    // the kill leaves no zombie.
    kill(pid, SIGTERM);
    if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 3)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Desktop::stopAll() {
    if (c_) xcb_disconnect(c_);
    c_ = nullptr;
    // Newest first, so clients go before the window manager and the server.
    while (!pids_.empty()) end(pids_.back());
    if (options_.adoptOrphans) endOrphans();
    if (server_ > 0) {
        pids_.push_back(server_);
        end(server_);
    }
    // The folder goes last, since the programs keep their logs and sockets in it. Setting the
    // variable, even to an empty value, keeps the files for a look at the logs.
    if (!dir_.empty() && !std::getenv("SNIHOVIIA_KEEP_TEST_FILES")) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

// The adopted children left: each ended by its pid, again while ending some leaves
// more behind.
void Desktop::endOrphans() {
    // Each round reads /proc anew, because ending a process hands its children to this one. Five
    // rounds bound the work if new ones keep appearing. Any child of this process other than the
    // server is taken, whoever started it.
    for (int round = 0; round < 5; ++round) {
        std::vector<pid_t> orphans;
        if (DIR* d = opendir("/proc")) {
            while (const dirent* e = readdir(d)) {
                const pid_t pid = pid_t(std::atol(e->d_name));
                // Entries that are not processes, such as "self", turn into 0 here. The server is
                // left for stopAll() to end after its clients.
                if (pid <= 0 || pid == server_) continue;
                std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
                std::string line;
                std::getline(stat, line);
                // pid (comm) state ppid …; comm may hold spaces and parentheses.
                const size_t close = line.rfind(')');
                if (close == std::string::npos) continue;
                char state = 0;
                long ppid = 0;
                // Read from behind the last parenthesis: "812 (a) b) S 700 …" gives state S and
                // parent 700, though the name holds a parenthesis itself.
                if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 &&
                    ppid == getpid())
                    orphans.push_back(pid);
            }
            closedir(d);
        }
        if (orphans.empty()) return;
        // All are signalled before any is waited for, so they shut down side by side and not one
        // after another.
        for (pid_t pid : orphans) kill(pid, SIGTERM);
        for (pid_t pid : orphans) {
            int status = 0;
            // An error counts as gone too: the process was then reaped elsewhere and there is
            // nothing left to wait for.
            if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) != 0; }, 3)) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
    }
}

// Creates the atom when the server does not know it yet. Each call is a round trip, so callers
// that poll fetch the atom once beforehand.
xcb_atom_t Desktop::atom(const char* name) {
    auto cookie = xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name);
    Freed<xcb_intern_atom_reply_t> r{xcb_intern_atom_reply(c_, cookie, nullptr)};
    return r ? r->atom : XCB_NONE;
}

// Waits until the window is really on screen. One with override-redirect bypasses the window
// manager and gets no frame, so being viewable is enough for it. The id is returned even when the
// 10 s ran out.
xcb_window_t Desktop::openWindow(const WindowPlan& plan) {
    const xcb_window_t w = createWindow(plan);
    if (plan.overrideRedirect)
        waitFor(
            [&] {
                Freed<xcb_get_window_attributes_reply_t> a{
                    xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr)};
                return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            },
            10);
    else
        waitFramed(w, plan.geometry, 10);
    return w;
}

xcb_window_t Desktop::createWindow(const WindowPlan& plan) {
    const xcb_window_t w = xcb_generate_id(c_);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                           (plan.selectButtons ? uint32_t(XCB_EVENT_MASK_BUTTON_PRESS) : 0u);
    // The protocol reads the values in the order of their mask bits, lowest first: background
    // pixel, override-redirect, event mask. Another order would give them the wrong meaning
    // without an error.
    const uint32_t values[] = {plan.colour, plan.overrideRedirect ? 1u : 0u, events};
    const QRect g = plan.geometry;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, int16_t(g.x()), int16_t(g.y()),
                      uint16_t(g.width()), uint16_t(g.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    auto set32 = [&](const char* prop, xcb_atom_t type, std::vector<uint32_t> v) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(prop), type, 32,
                            uint32_t(v.size()), v.data());
    };
    const char name[] = "test window";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    // Position given by the user: the window manager keeps it.
    std::vector<uint32_t> hints(18, 0);
    hints[0] = 1 | 4; // USPosition, PPosition
    hints[1] = uint32_t(g.x());
    hints[2] = uint32_t(g.y());
    hints[3] = uint32_t(g.width());
    hints[4] = uint32_t(g.height());
    set32("WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS, hints);
    // A planned pid of 0 stands for this process; another value makes the window look like some
    // other program's.
    if (plan.withPid) set32("_NET_WM_PID", XCB_ATOM_CARDINAL, {plan.pid ? plan.pid : uint32_t(getpid())});
    // Truncated, as clients compute it.
    if (plan.opacity)
        set32("_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, {uint32_t(*plan.opacity * 4294967295.0)});
    if (plan.type) set32("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom(plan.type->c_str())});
    // Mapped only after the properties are set, because the window manager reads them when it
    // takes the window on.
    xcb_map_window(c_, w);
    // xcb buffers requests; without the flush the window might not reach the server until some
    // later call.
    xcb_flush(c_);
    return w;
}

bool Desktop::waitFramed(xcb_window_t w, QRect g, double seconds) {
    // Without the extents to go by, being viewable and having a parent other than the root is what
    // counts as framed.
    if (!options_.frameExtents)
        return waitFor(
            [&] {
                Freed<xcb_get_window_attributes_reply_t> a{xcb_get_window_attributes_reply(
                    c_, xcb_get_window_attributes(c_, w), nullptr)};
                return a && a->map_state == XCB_MAP_STATE_VIEWABLE && frameOf(w).has_value();
            },
            seconds);
    // Framed and decorated: the frame has grown by the extents the manager announced, or
    // by more where it adds invisible borders to grab for resizing (marco: 10 pixels).
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    return waitFor(
        [&] {
            auto cookie = xcb_get_property(c_, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4);
            Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(c_, cookie, nullptr)};
            // Four 32-bit values: left, right, top, bottom. With 1, 1, 24, 1 a client of 200 × 100
            // needs a frame of at least 202 × 125.
            if (!r || xcb_get_property_value_length(r.p) != 16) return false;
            const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(r.p));
            const auto frame = frameOf(w);
            // marco's frame also holds invisible borders to resize by, outside the extents.
            return frame && frame->width() >= g.width() + int(e[0] + e[1]) &&
                   frame->height() >= g.height() + int(e[2] + e[3]);
        },
        seconds);
}

void Desktop::closeWindow(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    // A round trip: the server has destroyed it before any other client asks.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

// Climbs from the client to the ancestor that is a direct child of the root, as a manager may nest
// several windows: root, frame, inner, client gives the frame. The climb is limited to 8 levels,
// and a window that vanishes on the way gives nothing.
std::optional<xcb_window_t> Desktop::frameWindowOf(xcb_window_t client) {
    xcb_window_t w = client;
    for (int depth = 0; depth < 8; ++depth) {
        Freed<xcb_query_tree_reply_t> t{xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr)};
        if (!t) return std::nullopt;
        if (t->parent == root_) break;
        w = t->parent;
    }
    if (w == client) return std::nullopt; // not framed (yet)
    return w;
}

std::optional<QRect> Desktop::frameOf(xcb_window_t client) {
    const auto w = frameWindowOf(client);
    if (!w) return std::nullopt;
    Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c_, xcb_get_geometry(c_, *w), nullptr)};
    if (!g) return std::nullopt;
    // X leaves the border out of width and height, while x and y are the border's outer corner. A
    // 200 wide frame with a border of 3 covers 206 pixels.
    const int b = g->border_width;
    return QRect(g->x, g->y, g->width + 2 * b, g->height + 2 * b);
}

// Managed windows, topmost first; the property lists them from the bottom up, so it is reversed.
// At most 1024 are read, and a root without the property gives an empty list.
std::vector<xcb_window_t> Desktop::stacking() {
    auto cookie = xcb_get_property(c_, 0, root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW,
                                   0, 1024);
    Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(c_, cookie, nullptr)};
    if (!r) return {};
    const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(r.p));
    std::vector<xcb_window_t> out(v, v + xcb_get_property_value_length(r.p) / 4);
    std::reverse(out.begin(), out.end());
    return out;
}

// Empties the event queue and remembers presses on all windows in pressed_, so asking about one
// window does not lose a press on another. A press stays on record for later calls. Other events
// are dropped, and only windows planned with selectButtons ask for presses.
bool Desktop::sawButtonPress(xcb_window_t w) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        // The top bit marks events that another client sent artificially; masking it lets those
        // count as well.
        if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS)
            pressed_.push_back(reinterpret_cast<xcb_button_press_event_t*>(e)->event);
        std::free(e);
    }
    return std::find(pressed_.begin(), pressed_.end(), w) != pressed_.end();
}

QImage Desktop::screenshot() {
    Freed<xcb_get_geometry_reply_t> g{
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr)};
    if (!g) return {};
    auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, g->width, g->height,
                                ~0u);
    Freed<xcb_get_image_reply_t> img{xcb_get_image_reply(c_, cookie, nullptr)};
    if (!img) return {};
    const uchar* data = xcb_get_image_data(img.p);
    // This QImage only borrows the reply's memory, which is freed on return, so the copy is what
    // makes the result valid. The rows are taken as 4 bytes a pixel without padding.
    return QImage(data, g->width, g->height, g->width * 4, QImage::Format_RGB32).copy();
}

// A window's own pixels with their alpha, in the window's coordinates. The area has to lie inside
// the window, as the server refuses it otherwise and the image comes back empty.
QImage Desktop::windowImage(xcb_window_t w, QRect area) {
    auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, int16_t(area.x()), int16_t(area.y()),
                                uint16_t(area.width()), uint16_t(area.height()), ~0u);
    Freed<xcb_get_image_reply_t> img{xcb_get_image_reply(c_, cookie, nullptr)};
    if (!img) return {};
    return QImage(xcb_get_image_data(img.p), area.width(), area.height(), area.width() * 4,
                  QImage::Format_ARGB32_Premultiplied)
        .copy();
}

// The largest visible window of `pid` that bypasses the window manager and has an alpha channel
// (depth 32), or XCB_NONE. Only direct children of the root are looked at.
xcb_window_t Desktop::overlayOf(pid_t pid) {
    Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr)};
    if (!tree) return XCB_NONE;
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    xcb_window_t best = XCB_NONE;
    long bestArea = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i) {
        const xcb_window_t w = children[i];
        Freed<xcb_get_window_attributes_reply_t> a{
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr)};
        // The window may have vanished since the tree was read; the missing reply then just skips
        // it.
        if (!a || !a->override_redirect || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        Freed<xcb_get_property_reply_t> p{xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
        if (!p || xcb_get_property_value_length(p.p) != 4 ||
            *static_cast<const uint32_t*>(xcb_get_property_value(p.p)) != uint32_t(pid))
            continue;
        Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr)};
        // Strictly larger, so of two equal windows the one lower in the stack is kept. The area is
        // computed as long to leave room for big screens.
        if (g && g->depth == 32 && long(g->width) * g->height > bestArea) {
            best = w;
            bestArea = long(g->width) * g->height;
        }
    }
    return best;
}

// Visits the descendants of `from`, parents before their children and siblings from the bottom of
// the stack up; `from` itself is not visited. `depth` is the number given to its direct children
// and grows by one per level.
void walkTree(xcb_connection_t* c, xcb_window_t from,
              const std::function<bool(xcb_window_t, const xcb_get_window_attributes_reply_t*, int)>& visit,
              int depth) {
    Freed<xcb_query_tree_reply_t> t{xcb_query_tree_reply(c, xcb_query_tree(c, from), nullptr)};
    if (!t) return;
    const xcb_window_t* kids = xcb_query_tree_children(t.p);
    for (int i = 0; i < xcb_query_tree_children_length(t.p); ++i) {
        const xcb_window_t k = kids[i];
        Freed<xcb_get_window_attributes_reply_t> a{
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, k), nullptr)};
        // The visitor decides by its result whether to go below this window. It must cope with
        // null attributes, which is what it gets for a window destroyed during the walk.
        if (visit(k, a.p, depth)) walkTree(c, k, visit, depth + 1);
    }
}

} // namespace snihoviia::test
