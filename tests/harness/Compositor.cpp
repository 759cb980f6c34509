/*
 * Starts headless sessions of sway, KWin, GNOME Shell and Weston, runs the snow program in them
 * and judges the snow from screenshots. A constructor calls prepare() for a private folder, starts
 * its servers, and sets ready_ last, once they answer; a failure returns before that. What it
 * learns on the way goes into wayland_, display_ and sessionEnv_, which spawn() hands to the
 * programs started later. spawn() also records pids in pids_, and the destructors call endAll() to
 * end them and remove the folder. The functions at the end poll screenshot() until the snow looks
 * as expected.
 */
#include "Compositor.h"

#include "Desktop.h"
#include "sway/I3Ipc.h"
#include "sway/SwayTree.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace snihoviia::test {

namespace {

// Every process descended from this one. This process is a subreaper (prepare()),
// so what the compositor and the bus start and leave to themselves (double forks,
// daemons) comes back to it as its parent and is counted too.
std::vector<pid_t> descendants() {
    // Parent to children, from one pass over /proc. It is a snapshot: what starts during the pass
    // may be missed, which is why endAll() looks more than once.
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        // Only the entries of /proc named by digits alone are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream f(e.path() / "stat");
        std::string stat;
        std::getline(f, stat);
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const auto close = stat.rfind(')');
        // A process that ended since the listing gives an empty line, without a parenthesis, and
        // is passed over.
        if (close == std::string::npos) continue;
        // For "42 (a) b) S 7 ..." the last parenthesis is the one before " S 7", so the state is S
        // and the parent 7. Searching from the front would stop inside the name.
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        if (rest >> state >> ppid) children[ppid].push_back(std::stoi(name));
    }
    // Walks down from this process, which is the starting point but not part of the result. A
    // parent is listed before its own children.
    std::vector<pid_t> out, todo = {::getpid()};
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        for (pid_t c : children[p]) {
            out.push_back(c);
            todo.push_back(c);
        }
    }
    return out;
}

// Processes started in a session: they carry its private runtime folder. Also those
// that left the process group of the program that started them (a compositor's
// clients, the bus of dbus-run-session).
std::vector<pid_t> processesWithRuntimeDir(const std::string& dir) {
    // Compared with a whole variable, so a folder whose path merely begins with this one does not
    // match.
    const std::string needle = "XDG_RUNTIME_DIR=" + dir;
    std::vector<pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // The environment a process was started with, its entries separated by NUL bytes. One that
        // cannot be read yields no entries and the process is left out.
        std::ifstream f(e.path() / "environ", std::ios::binary);
        std::string var;
        while (std::getline(f, var, '\0'))
            if (var == needle) {
                out.push_back(std::stoi(name));
                break;
            }
    }
    return out;
}

// waitpid() first collects a child that has ended; as a zombie it would still answer kill(pid, 0),
// which sends no signal and only tests for existence. The exit status is lost here, so this is no
// use where the caller needs it.
bool alive(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    return ::kill(pid, 0) == 0;
}

// SIGTERM, then SIGKILL for what is still there after 3 s.
void endPids(const std::vector<pid_t>& pids) {
    for (pid_t p : pids) ::kill(p, SIGTERM);
    // Returns as soon as all of them are gone; the 3 s are spent only on those that ignore the
    // signal.
    waitFor([&] {
        for (pid_t p : pids)
            if (alive(p)) return false;
        return true;
    }, 3);
    for (pid_t p : pids)
        if (alive(p)) ::kill(p, SIGKILL);
    // Collects what has ended by now without blocking. For processes that are not children of this
    // one the call fails, which does not matter.
    for (pid_t p : pids) ::waitpid(p, nullptr, WNOHANG);
}

} // namespace

Compositor::~Compositor() = default;

// Makes the private folder, picks the user the session runs as, and turns this process into a
// subreaper. Without a name, or when not running as root, the session keeps the current user and
// user_ stays as it is. On false the caller must start nothing; skipReason_ is filled in only when
// the user could not be made.
bool Compositor::prepare(const char* user) {
    // mkdtemp() writes the generated name over the six X, so this has to be a writable array.
    char tmpl[] = "/tmp/snihoviia-wayland-XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    dir_ = tmpl;
    uid_ = ::getuid();
    gid_ = ::getgid();
    if (user && ::getuid() == 0) {
        // sway will not run as root: a user of the tests' own, made once.
        if (!::getpwnam(user)) {
            const std::string cmd = std::string("useradd -M -d /nonexistent -s /usr/sbin/nologin ") + user;
            if (std::system(cmd.c_str()) != 0 || !::getpwnam(user)) {
                skipReason_ = std::string("cannot create the user ") + user;
                return false;
            }
        }
        // The record belongs to the C library and a later lookup may overwrite it, so its ids are
        // copied at once. Setting user_ is what makes spawn() change user in the child.
        const passwd* pw = ::getpwnam(user);
        user_ = user;
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
        if (::chown(dir_.c_str(), uid_, gid_) != 0) return false;
    }
    ::chmod(dir_.c_str(), 0700);
    // Orphans of what this test starts become its children, so that it can end them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    return true;
}

// Works from the known to the unknown: the recorded groups, then stragglers, then the folder. The
// folder goes last because programs still running write their logs and sockets there. It also
// copes with a session that failed early, when pids_ or dir_ is empty.
void Compositor::endAll() {
    // Each program started here leads a process group of its own: end the groups.
    for (pid_t p : pids_) ::kill(-p, SIGTERM);
    // Waits for the group leaders only. The SIGKILL to the groups that follows reaches members
    // that outlived their leader.
    endPids(pids_);
    for (pid_t p : pids_) ::kill(-p, SIGKILL);
    // May block, but only briefly after SIGKILL. For a leader already collected it returns at once
    // with an error.
    for (pid_t p : pids_) ::waitpid(p, nullptr, 0);
    pids_.clear();
    // Then what they started outside their groups (XWayland, bars, buses), by pid:
    // this process's descendants, and whatever carries the session's private runtime
    // folder. Processes of other tests, also of the same user, are left alone.
    for (int round = 0; round < 3; ++round) {
        // A process can be both a descendant and a carrier of the folder; the search below keeps
        // it from being listed twice.
        std::vector<pid_t> rest = descendants();
        if (!dir_.empty())
            for (pid_t p : processesWithRuntimeDir(dir_))
                if (std::find(rest.begin(), rest.end(), p) == rest.end()) rest.push_back(p);
        if (rest.empty()) break;
        endPids(rest);
    }
    if (!dir_.empty() && !std::getenv("SNIHOVIIA_KEEP_TEST_DIRS")) std::filesystem::remove_all(dir_);
}

// Starts a program in the private folder with its output appended to the named log there, and
// returns its pid without waiting. A negative result means that fork failed. The pid is recorded
// for endAll(), so whoever collects the process must also take it out of pids_.
pid_t Compositor::spawn(const std::vector<std::string>& argv, std::map<std::string, std::string> env,
                        const std::string& log) {
    // Built from nothing: the test's own environment is not passed on, so a desktop the test is
    // run from cannot leak in. Later entries win: these defaults, then the displays, then
    // sessionEnv_, then the caller's env.
    std::map<std::string, std::string> all = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", dir_}, {"XDG_RUNTIME_DIR", dir_},
        {"LANG", "C.UTF-8"},
    };
    if (!wayland_.empty()) all["WAYLAND_DISPLAY"] = wayland_;
    if (!display_.empty()) all["DISPLAY"] = display_;
    for (auto& [k, v] : sessionEnv_) all[k] = v;
    for (auto& [k, v] : env) all[k] = v;
    std::vector<std::string> envStrings;
    // An empty value removes a variable instead of passing it on empty; an env entry with "" can
    // thus cancel one set above.
    for (auto& [k, v] : all)
        if (!v.empty()) envStrings.push_back(k + "=" + v);
    const std::string logPath = dir_ + "/" + log;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened before the change of user, so with the rights of the test itself. Appending lets
        // successive runs share one log, as those of run() do.
        const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        ::setpgid(0, 0);
        // Dies with the test; a user's processes are also ended by uid.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The order matters: once setuid() has given up root, the groups could no longer be
        // changed. If any step fails, the child exits with 126 and does not go on as root.
        if (!user_.empty()) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0) ::_exit(126);
        }
        // Relative names in the commands, such as bus.txt and display.txt, end up in the private
        // folder because of this.
        if (::chdir(dir_.c_str()) != 0) ::_exit(126);
        // execvpe() wants arrays of pointers closed by a null. They point into argv and
        // envStrings, which the child keeps until the new program replaces it. Exit code 127 means
        // the program could not be started.
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (pid > 0) pids_.push_back(pid);
    return pid;
}

// Runs a program to its end and gives its exit code, or -1 if it could not be forked, was ended by
// a signal or took too long. Its output goes to run.log.
int Compositor::run(const std::vector<std::string>& argv, double timeoutSeconds) {
    const pid_t pid = spawn(argv, {}, "run.log");
    if (pid <= 0) return -1;
    int status = -1;
    // The polling call itself collects the child and fills in status, so no second wait is needed
    // when it ends in time.
    const bool ended = waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutSeconds);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        status = -1;
    }
    // The process has been collected and its pid may be given to another; left in the list,
    // endAll() would signal that one.
    std::erase(pids_, pid);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that does not exist reads as empty, which the waiting loops take as "not there yet".
std::string Compositor::readFile(const std::string& name) const {
    std::ifstream f(dir_ + "/" + name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Display ":70" has the socket /tmp/.X11-unix/X70. A length above 1 means that a number follows
// the colon; until then there is nothing to look for.
bool Compositor::waitForDisplay(double seconds) {
    return waitFor([&] {
        return display_.size() > 1 && std::filesystem::exists("/tmp/.X11-unix/X" + display_.substr(1));
    }, seconds);
}

// Writes the settings first, then starts the snow program with XDG_CONFIG_HOME pointing at them. A
// second start in the same session replaces the settings file and appends to the same snow.log.
pid_t Compositor::startSnow(const std::vector<std::string>& args, const std::string& ini,
                            std::map<std::string, std::string> env) {
    const std::string config = dir_ + "/config";
    std::filesystem::create_directories(config + "/snihoviia");
    std::ofstream(config + "/snihoviia/snihoviia.ini") << ini;
    // The folders and the file belong to the user running the test, while the program may run as
    // user_, who could not write to them otherwise.
    std::filesystem::permissions(config, std::filesystem::perms::all);
    std::filesystem::permissions(config + "/snihoviia", std::filesystem::perms::all);
    std::filesystem::permissions(config + "/snihoviia/snihoviia.ini", std::filesystem::perms::all);
    env["XDG_CONFIG_HOME"] = config;
    // The program gets a bus of its own unless the session already has one. With ownBus_ off it is
    // started directly and finds the session's bus through sessionEnv_.
    std::vector<std::string> argv = {"dbus-run-session", "--", binary_};
    if (!ownBus_) argv = {binary_};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(argv, env, "snow.log");
}

// ---------------------------------------------------------------------------- sway

Sway::Sway(const char* barPosition, const std::string& extraConfig, bool floating) {
    // Brings up sway with one 1280 × 800 output, XWayland and a docked bar. When run as root it
    // uses a separate user, who must be able to read both the program and the configuration.
    if (!prepare("snihoviia-sway")) return;
    if (!user_.empty()) {
        // The program must be within reach of that user; else a copy in its folder
        // (without the shipped pictures, which snow does not need).
        const pid_t probe = spawn({"test", "-x", binary_}, {}, "probe.log");
        // spawn() changes user in the child, so the exit code of test tells what that user may
        // execute, not what root may.
        int status = -1;
        ::waitpid(probe, &status, 0);
        std::erase(pids_, probe);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // startSnow() runs binary_, so from here on it uses the copy. The mode set below lets
            // the other user execute a file that is not theirs.
            binary_ = dir_ + "/snihoviia";
            std::filesystem::copy_file(SNIHOVIIA_BINARY, binary_);
            ::chmod(binary_.c_str(), 0755);
        }
    }
    {
        // The inner scope closes the stream, so the text is on disk before sway reads it. With
        // floating set, the rule applies to windows of any title, and they can then be moved and
        // resized freely.
        std::ofstream conf(dir_ + "/sway.conf");
        conf << "output HEADLESS-1 resolution 1280x800 position 0 0\n"
                "xwayland enable\n"
                "default_border normal\n"
             << (floating ? "for_window [title=\".*\"] floating enable\n" : "")
             << "focus_follows_mouse no\n"
                "bar {\n  position "
             << barPosition << "\n  mode dock\n}\n"
             << extraConfig;
    }
    ::chmod((dir_ + "/sway.conf").c_str(), 0644);
    // No screen, no input devices and drawing in software: sway needs no graphics hardware this
    // way.
    spawn({"sway", "-c", dir_ + "/sway.conf"},
          {{"WLR_BACKENDS", "headless"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"WLR_RENDERER", "pixman"}},
          "sway.log");
    // The socket names are not known beforehand, so they are looked up in the runtime folder. The
    // ".lock" file beside the Wayland socket has the same prefix and must be passed over. The
    // sockets can exist before sway serves them; only an answered tree request counts as ready.
    const bool up = waitFor([&] {
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            const std::string n = e.path().filename();
            if (n.rfind("sway-ipc.", 0) == 0) socket_ = QByteArray::fromStdString(e.path().string());
            if (n.rfind("wayland-", 0) == 0 && n.find(".lock") == std::string::npos) wayland_ = n;
        }
        if (socket_.isEmpty() || wayland_.empty()) return false;
        return tree().has_value();
    }, 30);
    if (!up) return;
    // Programs started from now on can find sway's command socket through this variable.
    sessionEnv_["SWAYSOCK"] = socket_.toStdString();
    ready_ = true;
}

Sway::~Sway() { endAll(); }

// Opens a connection for this one request, so a failure does not carry over to the next. No value
// means that sway could not be reached or did not answer.
std::optional<QByteArray> Sway::tree() {
    i3ipc::Connection c;
    if (!c.open(socket_)) return std::nullopt;
    return c.request(i3ipc::getTree, {}, 5000);
}

// sway reports success for each command in a list, so one failure among several makes the whole
// call false. The text is searched with and without a space after the colon, which saves parsing
// it.
bool Sway::command(const QString& cmd) {
    i3ipc::Connection c;
    if (!c.open(socket_)) return false;
    const auto r = c.request(i3ipc::runCommand, cmd.toUtf8(), 5000);
    return r && !r->contains("\"success\": false") && !r->contains("\"success\":false");
}

// Searches the tree depth first for the focused node. A focused node without a pid, such as an
// empty workspace, gives -1, the same as finding nothing.
int32_t Sway::focusedPid() {
    const auto t = tree();
    if (!t) return -1;
    std::function<int32_t(const QJsonObject&)> walk = [&](const QJsonObject& n) -> int32_t {
        if (n.value("focused").toBool()) return n.value("pid").toInt(-1);
        // Floating windows are kept in a list apart from the tiled ones; without it they would not
        // be found.
        for (const char* k : {"nodes", "floating_nodes"})
            for (const auto& c : n.value(k).toArray())
                if (const int32_t p = walk(c.toObject()); p != -1) return p;
        return -1;
    };
    return walk(QJsonDocument::fromJson(*t).object());
}

// The pointer has to be in place before the button goes down. The chain stops at the first command
// that fails.
bool Sway::click(QPoint at) {
    return command(QStringLiteral("seat seat0 cursor set %1 %2").arg(at.x()).arg(at.y())) &&
           command("seat seat0 cursor press button1") && command("seat seat0 cursor release button1");
}

// An empty output name leaves out -o, so grim captures all outputs in one picture.
QImage Sway::screenshot() { return screenshot({}); }

// Opens a Wayland window (foot) at x 80 and an X11 one (xterm) at x 700, with their tops at the
// given heights, and stores both pids for the caller. It needs a running sway, and sets the
// display as a side effect. The placing relies on floating windows.
bool Sway::openTwoWindows(int footTop, int xtermTop, pid_t& foot, pid_t& xterm) {
    // Clients of sway inherit the display it keeps for XWayland.
    command("exec sh -c 'echo $DISPLAY > display.txt'");
    // The shell creates the file before it writes to it, so the wait is for content and not for
    // existence.
    if (!waitFor([this] { return !readFile("display.txt").empty(); }, 20)) return false;
    std::string d = readFile("display.txt");
    // Cuts the newline that echo adds: ":0\n" becomes ":0".
    d.erase(d.find_last_not_of(" \n") + 1);
    setDisplay(d);
    foot = spawn({"foot", "-o", "colors.background=202020", "sleep", "3600"}, {}, "foot.log");
    xterm = spawn({"xterm", "-bg", "black", "-fg", "grey", "-e", "sleep", "3600"}, {}, "xterm.log");
    const pid_t f = foot, x = xterm;
    // The commands below select windows by pid, so both must be in the tree first.
    if (!waitFor([&] { return frameOf(f) && frameOf(x); }, 30)) return false;
    // XWayland asks for authorisation: let this process look at its windows.
    if (const passwd* me = ::getpwuid(::getuid())) run({"xhost", std::string("+SI:localuser:") + me->pw_name});
    // After the comma the second command applies to the same selected window, so one request both
    // sizes and places it.
    command(QStringLiteral("[pid=%1] resize set 480 300, move position 80 %2").arg(f).arg(footTop));
    command(QStringLiteral("[pid=%1] resize set 440 280, move position 700 %2").arg(x).arg(xtermTop));
    waitFor([&] { return frameOf(f) && frameOf(f)->left() == 80 && frameOf(x)->left() == 700; }, 10);
    return true;
}

// Reads the tree with the program's own parser, so tests compare against the rectangles that the
// snow works with. It gives the first window of that pid, rounded to whole pixels, or nothing when
// there is none.
std::optional<QRect> Sway::frameOf(pid_t pid) {
    const auto t = tree();
    if (!t) return std::nullopt;
    const auto layout = parseSwayTree(*t, {});
    if (!layout) return std::nullopt;
    for (const RawWindow& w : layout->windows)
        if (w.ownerPid == pid) return w.bounds->toRect();
    return std::nullopt;
}

QImage Sway::screenshot(const std::string& output) {
    const std::string file = dir_ + "/grim.png";
    // Without this, a failed capture could leave the previous picture to be taken for the new one.
    std::filesystem::remove(file);
    // Compression level 0 makes a larger file but saves time, as screenshots are taken again and
    // again while waiting for snow.
    std::vector<std::string> argv = {"grim", "-t", "png", "-l", "0"};
    if (!output.empty()) argv.insert(argv.end(), {"-o", output});
    argv.push_back(file);
    if (run(argv) != 0) return {};
    return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
}

// ---------------------------------------------------------------------------- KWin

namespace {

// Qt keeps a connection under its name, so later calls get the open one back and do not connect
// again.
QDBusConnection kwinBus(const std::string& address) {
    return QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("snihoviia-test-kwin"));
}

// Blocks for up to 20 s. A failure also comes back as a message, so callers must check that its
// type is ReplyMessage before using the arguments.
QDBusMessage callKWin(const QDBusConnection& bus, const QString& path, const QString& iface, const QString& method,
                      const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), path, iface, method);
    m.setArguments(args);
    return bus.call(m, QDBus::Block, 20000);
}

} // namespace

// Finds a kwin_wayland that can be executed, then tries it with OpenGL and, if that quits, with
// QPainter. The session has its own bus, whose address KWin's wrapper writes to a file.
KWin::KWin() {
    if (!prepare(nullptr)) return;
    std::string bin = "/usr/bin/kwin_wayland";
    if (!std::filesystem::exists(bin)) {
        skipReason_ = "kwin_wayland is not installed";
        return;
    }
    // Debian gives kwin_wayland a file capability (cap_sys_resource), which a container
    // without it refuses to execute; a copy carries no capability. Its name must stay
    // kwin_wayland: KWin's platform plugin checks it.
    if (run({bin, "--version"}, 20) != 0) {
        std::filesystem::create_directories(dir_ + "/bin");
        bin = dir_ + "/bin/kwin_wayland";
        std::filesystem::copy_file("/usr/bin/kwin_wayland", bin);
        if (run({bin, "--version"}, 20) != 0) {
            skipReason_ = "kwin_wayland does not start here, not even from a copy";
            return;
        }
    }
    {
        // KWin starts this script as a program of its session, so DISPLAY is already set and its
        // value doubles as the sign of readiness. The sleep keeps the script running.
        std::ofstream started(dir_ + "/started.sh");
        started << "#!/bin/sh\necho \"$DISPLAY\" > " << dir_ << "/display.txt\nexec sleep 3600\n";
    }
    ::chmod((dir_ + "/started.sh").c_str(), 0755);
    const std::string wayland = "snihoviia-kwin";
    // OpenGL first ("O2": plain "O" would not force it on a software rasteriser), for the
    // screenshots; KWin quits when it cannot, and then QPainter it is.
    for (const char* compose : {"O2", "Q"}) {
        // Files left by the failed OpenGL attempt would make the second one look ready at once,
        // with a dead display and bus.
        std::filesystem::remove(dir_ + "/display.txt");
        std::filesystem::remove(dir_ + "/bus.txt");
        const std::string log = std::string("kwin-") + compose + ".log";
        // The bus address is known only inside dbus-run-session, so a shell writes it down before
        // exec turns it into KWin. The recorded process is dbus-run-session, which ends when KWin
        // does.
        const pid_t kwin = spawn(
            {"dbus-run-session", "--", "sh", "-c",
             "echo \"$DBUS_SESSION_BUS_ADDRESS\" > bus.txt; exec " + bin + " --virtual --xwayland --socket " +
                 wayland + " --width 1280 --height 800 " + dir_ + "/started.sh"},
            {{"QT_QPA_PLATFORM", ""}, {"KWIN_COMPOSE", compose}, {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"},
             {"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"}, {"QT_LOGGING_RULES", "kwin_scripting.debug=true"}},
            log);
        bool gone = false;
        const bool up = waitFor([&] {
            // An early exit also ends the wait, so that the next renderer is tried at once and not
            // after the full 60 s.
            gone = ::waitpid(kwin, nullptr, WNOHANG) == kwin;
            std::string d = readFile("display.txt"), b = readFile("bus.txt");
            // Each file must hold at least one character besides its newline. Nothing is stored
            // before both do, so a half-started KWin leaves no display or bus behind.
            if (gone || d.size() < 2 || b.size() < 2) return gone;
            d.erase(d.find_last_not_of(" \n") + 1);
            b.erase(b.find_last_not_of(" \n") + 1);
            display_ = d;
            sessionEnv_["DBUS_SESSION_BUS_ADDRESS"] = b;
            return true;
        }, 60);
        if (gone) {
            // Already collected in the wait above, so endAll() must not signal this pid.
            std::erase(pids_, kwin);
            continue;
        }
        // Still running after 60 s but not ready: no second attempt is made, and endAll() ends it.
        if (!up) return;
        log_ = log;
        openGL_ = std::string(compose) == "O2";
        break;
    }
    // log_ is set only after a successful start; empty means that both attempts quit.
    if (log_.empty()) return;
    // Set only now: earlier, spawn() would have passed the name to KWin itself as WAYLAND_DISPLAY.
    // With ownBus_ off, the snow program joins KWin's bus.
    wayland_ = wayland;
    ownBus_ = false;
    ready_ = true;
}

KWin::~KWin() { endAll(); }

// Needs the OpenGL start and otherwise returns a null image at once. A second thread empties the
// pipe while this one waits for the reply: a pipe holds little, so KWin could block on a full one
// and the two would wait for each other.
QImage KWin::screenshot() {
    if (!openGL_) return {};
    const QDBusConnection bus = kwinBus(sessionEnv_["DBUS_SESSION_BUS_ADDRESS"]);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    // KWin answers with the image's layout and writes its pixels into the pipe.
    std::atomic<qsizetype> expected{-1};
    QByteArray data;
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        char buf[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            const qsizetype want = expected.load();
            // -1 means the size is not known yet, 0 that no picture is coming, and a positive
            // value is the number of bytes to wait for: with 4 bytes a pixel and no padding, 1280
            // × 800 needs 4,096,000.
            if (want == 0 || (want > 0 && data.size() >= want)) break;
            pollfd p{fds[0], POLLIN, 0};
            // The short timeout brings the loop back to look at expected and the deadline even
            // when no data comes.
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            // Zero bytes means that the write ends are all closed. This process closes its own
            // after the call, or the end could not be seen here.
            if (n <= 0) break;
            data.append(buf, n);
        }
    });
    QVariantMap layout;
    {
        const QDBusMessage reply = callKWin(
            bus, QStringLiteral("/org/kde/KWin/ScreenShot2"), QStringLiteral("org.kde.KWin.ScreenShot2"),
            QStringLiteral("CaptureWorkspace"),
            {QVariantMap{{QStringLiteral("native-resolution"), true}}, QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))});
        ::close(fds[1]);
        if (reply.type() == QDBusMessage::ReplyMessage)
            layout = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }
    const int width = layout.value(QStringLiteral("width")).toInt(), height = layout.value(QStringLiteral("height")).toInt();
    const int stride = layout.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(layout.value(QStringLiteral("format")).toInt());
    // Tells the reader when to stop, so it has to come before join(). Only after join() may this
    // thread touch data, which has no lock.
    expected = layout.isEmpty() ? 0 : qsizetype(stride) * height;
    reader.join();
    ::close(fds[0]);
    // A refused call, a timeout or a picture cut short gives a null image. The check also keeps
    // QImage from reading past the bytes received.
    if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height) return {};
    const QImage image(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format);
    return image.convertToFormat(QImage::Format_RGB32);
}

// Runs JavaScript inside KWin and returns the lines that the body passes to say(). Scripts have no
// direct way to answer, so the lines are fished out of KWin's log. No value means that the script
// did not load, did not finish within 10 s or threw.
std::optional<std::vector<QString>> KWin::script(const QString& body) {
    const QDBusConnection bus = kwinBus(sessionEnv_["DBUS_SESSION_BUS_ADDRESS"]);
    // The counter makes the tag unique, so lines of earlier scripts in the same log are not picked
    // up. The space at its end keeps script 1 from matching the lines of script 12.
    const QString tag = QStringLiteral("snihoviia-test-%1 ").arg(++scripts_);
    const QString name = QStringLiteral("snihoviia-test-%1").arg(scripts_);
    const std::string file = dir_ + "/" + name.toStdString() + ".js";
    {
        std::ofstream js(file);
        // Both values go in with one arg() call, so a %1 inside the body is left alone. The
        // closing say("end") also runs after an exception, which lets the wait finish.
        js << QStringLiteral("(function () {\n"
                             "function say(s) { print(\"%1\" + s); }\n"
                             "try {\n%2\n} catch (e) { say(\"threw \" + e); }\n"
                             "say(\"end\");\n})();\n")
                  .arg(tag, body)
                  .toStdString();
    }
    const QDBusMessage loaded =
        callKWin(bus, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                 QStringLiteral("loadScript"), {QString::fromStdString(file), name});
    // loadScript answers with the script's number; a negative one means that it was not loaded.
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0) return std::nullopt;
    callKWin(bus, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("start"), {});
    std::vector<QString> said;
    bool ended = false;
    waitFor([&] {
        // The log is read from its beginning at each poll, so lines gathered before would
        // otherwise be doubled.
        said.clear();
        for (const QString& line : QString::fromStdString(readFile(log_)).split('\n')) {
            const auto at = line.indexOf(tag);
            if (at < 0) continue;
            const QString what = line.mid(at + tag.size());
            if (what == QLatin1String("end")) ended = true;
            else said.push_back(what);
        }
        return ended;
    }, 10);
    // Unloaded whether it finished or not, so that no script stays active in KWin for later tests.
    callKWin(bus, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"),
             {name});
    std::filesystem::remove(file);
    // An exception is reported as the last line before "end", so looking at the final one is
    // enough.
    if (!ended || (!said.empty() && said.back().startsWith(QLatin1String("threw ")))) return std::nullopt;
    return said;
}

// A separate program does the clicking; run() waits for it, so true means that it has finished
// with code 0.
bool KWin::click(QPoint at) {
    return run({SNIHOVIIA_KWIN_CLICK, std::to_string(at.x()), std::to_string(at.y())}) == 0;
}

// ---------------------------------------------------------------------- GNOME Shell

namespace {

const char* const testExtension = "snihoviia-test@snihoviia.ua";

QDBusConnection shellBus(const std::string& address) {
    // One connection per session: the name org.gnome.Screenshot it takes stays with it.
    const QString name = QStringLiteral("snihoviia-test-gnome-") + QString::fromStdString(address);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), name);
    return bus;
}

// Creates the missing folders above the file and replaces its content if it exists.
void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

} // namespace

// Prepares the extensions and the buses, enables the extensions, and only then starts the shell,
// on Xvfb or as a headless Wayland compositor. It is ready when the shell has left its opening
// overview, which is checked through eval().
GnomeShell::GnomeShell(bool x11, bool extensionOn) : x11_(x11) {
    if (!prepare(nullptr)) return;
    if (!std::filesystem::exists("/usr/bin/gnome-shell")) {
        skipReason_ = "gnome-shell is not installed";
        return;
    }
    // mutter starts XWayland only where it may make its socket in /tmp/.X11-unix, as a
    // folder of that name always should allow (1777).
    struct stat x11Unix {};
    if (!x11 && ::stat("/tmp/.X11-unix", &x11Unix) == 0 && (x11Unix.st_mode & 01777) != 01777)
        ::chmod("/tmp/.X11-unix", 01777);
    // Сніговія's extension where the package puts it, as a system one; the test's own in
    // the user's folder (HOME is the session's folder).
    const std::string system = dir_ + "/share/gnome-shell/extensions/snihoviia@snihoviia.ua";
    std::filesystem::create_directories(system);
    std::filesystem::copy(SNIHOVIIA_SHELL_EXTENSION, system, std::filesystem::copy_options::recursive);
    const std::string mine = dir_ + "/.local/share/gnome-shell/extensions/" + testExtension;
    writeFile(mine + "/metadata.json", std::string(R"({"uuid": ")") + testExtension +
                                           R"(", "name": "Сніговія tests", "description": "opens Eval for tests",)"
                                           R"( "shell-version": ["43", "44", "45", "46", "47", "48"]})");
    // The shell refuses Eval unless unsafe mode is on, so eval(), and click() with it, depend on
    // this extension being enabled.
    writeFile(mine + "/extension.js",
              "function init() { return { enable() { global.context.unsafe_mode = true; }, disable() {} }; }\n");
    // A system bus of the session's own, so that the shell does not talk to the machine's
    // services. The session bus follows, and both sockets must exist before anything uses them.
    spawn({"dbus-daemon", "--nofork", "--config-file=/usr/share/dbus-1/session.conf",
           "--address=unix:path=" + dir_ + "/system_bus"},
          {}, "system-bus.log");
    spawn({"dbus-daemon", "--nofork", "--session", "--address=unix:path=" + dir_ + "/bus"}, {}, "bus.log");
    if (!waitFor([&] {
            return std::filesystem::exists(dir_ + "/system_bus") && std::filesystem::exists(dir_ + "/bus");
        }, 10))
        return;
    bus_ = "unix:path=" + dir_ + "/bus";
    // Set before gsettings runs below: with this bus and HOME in the private folder, the settings
    // written are the session's and not those of the user running the test.
    sessionEnv_["DBUS_SESSION_BUS_ADDRESS"] = bus_;
    sessionEnv_["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + dir_ + "/system_bus";
    sessionEnv_["XDG_DATA_DIRS"] = dir_ + "/share:/usr/local/share:/usr/share";
    sessionEnv_["XDG_CURRENT_DESKTOP"] = "GNOME";
    sessionEnv_["XDG_SESSION_TYPE"] = x11 ? "x11" : "wayland";
    // Builds a list in the notation gsettings reads, such as ['a', 'b'].
    std::string enabled = std::string("['") + testExtension + "'";
    if (extensionOn) enabled += ", 'snihoviia@snihoviia.ua'";
    enabled += "]";
    // No animations: a window is where it was put at once, also in screenshots.
    if (run({"gsettings", "set", "org.gnome.shell", "enabled-extensions", enabled}) != 0 ||
        run({"gsettings", "set", "org.gnome.desktop.interface", "enable-animations", "false"}) != 0) {
        skipReason_ = "gsettings cannot write the shell's settings here";
        return;
    }
    if (x11) {
        // An Xvfb of its own, on the first free display from :70.
        for (int n = 70; n < 100 && display_.empty(); ++n)
            if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
                !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                display_ = ":" + std::to_string(n);
        // The shell does not bring an X server in this mode, so Xvfb must accept connections
        // before it starts.
        spawn({"Xvfb", display_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {}, "xvfb.log");
        if (!waitForDisplay(20)) return;
        spawn({"gnome-shell", "--x11", "--replace"}, {}, "shell.log");
    } else {
        wayland_ = "snihoviia-gnome";
        spawn({"gnome-shell", "--headless", "--wayland", "--virtual-monitor", "1280x800", "--wayland-display=" + wayland_},
              {}, "shell.log");
    }
    // On X11 the start message is enough. Under Wayland the X display's number and the key file
    // for XWayland are needed as well, and both are known only after the start.
    const bool up = waitFor([&] {
        const std::string log = readFile("shell.log");
        if (log.find("GNOME Shell started") == std::string::npos) return false;
        if (x11) return true;
        const auto at = log.find("Using public X11 display ");
        if (at == std::string::npos) return false;
        // 25 is the length of the text searched for. What follows is cut at a comma, a space or
        // the line's end, so ":0, ..." gives ":0".
        std::string d = log.substr(at + 25);
        display_ = d.substr(0, d.find_first_of(", \n"));
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0)
                sessionEnv_["XAUTHORITY"] = e.path().string();
        return !sessionEnv_["XAUTHORITY"].empty();
    }, 60);
    if (!up) return;
    // The tests' own X connections (mappedOverlays()) need the key too; one shell per test program.
    if (!sessionEnv_["XAUTHORITY"].empty()) ::setenv("XAUTHORITY", sessionEnv_["XAUTHORITY"].c_str(), 1);
    // Out of the overview it starts in, once the start-up is over.
    if (!waitFor([&] {
            // Each poll asks again for the overview to be hidden and then reports where the shell
            // stands. The result comes back as JSON, so the string still has its quotes. A failed
            // call, while the test extension is not active yet, just means another try.
            const auto r = eval("Main.layoutManager._startingUp ? 'starting' : (Main.overview.hide(), "
                                "Main.overview.visible || Main.overview.animationInProgress ? 'overview' : 'desktop')");
            return r && *r == QLatin1String("\"desktop\"");
        }, 30))
        return;
    ownBus_ = false;
    ready_ = true;
}

GnomeShell::~GnomeShell() { endAll(); }

// Runs JavaScript in the shell and returns the result as JSON text: a string comes with its
// quotes, a boolean as plain true. The reply holds a success flag and the text; a false flag, as
// after an exception, gives no value just like a failed call.
std::optional<QString> GnomeShell::eval(const QString& js) {
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                                    QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
    m << js;
    const QDBusMessage r = shellBus(bus_).call(m, QDBus::Block, 10000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() != 2 || !r.arguments()[0].toBool())
        return std::nullopt;
    return r.arguments()[1].toString();
}

QImage GnomeShell::screenshot() {
    QDBusConnection bus = shellBus(bus_);
    // The shell takes screenshot calls only from certain bus names, and this is one of them.
    // Asking again on a later call is harmless, since the connection already owns it.
    bus.registerService(QStringLiteral("org.gnome.Screenshot"));
    const std::string file = dir_ + "/shell-shot.png";
    std::filesystem::remove(file);
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell.Screenshot"),
                                                    QStringLiteral("/org/gnome/Shell/Screenshot"),
                                                    QStringLiteral("org.gnome.Shell.Screenshot"),
                                                    QStringLiteral("Screenshot"));
    // No pointer in the picture and no flash, as either would change the pixels the tests measure.
    m << false << false << QString::fromStdString(file);
    const QDBusMessage r = bus.call(m, QDBus::Block, 20000);
    if (r.type() != QDBusMessage::ReplyMessage || !r.arguments().value(0).toBool()) return {};
    return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
}

// The virtual pointer is kept on the shell's global object, so later clicks use the same device.
// The times are in microseconds: the press comes 1 ms after the motion and the release 1 ms after
// that.
bool GnomeShell::click(QPoint at) {
    const auto r = eval(QStringLiteral(
        "(() => { const {Clutter, GLib} = imports.gi;"
        "  if (!global._snihoviiaPointer) global._snihoviiaPointer = Clutter.get_default_backend()"
        "      .get_default_seat().create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);"
        "  const p = global._snihoviiaPointer, t = GLib.get_monotonic_time();"
        "  p.notify_absolute_motion(t, %1, %2);"
        "  p.notify_button(t + 1000, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);"
        "  p.notify_button(t + 2000, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED);"
        "  return true; })()")
                            .arg(at.x())
                            .arg(at.y()));
    return r && *r == QLatin1String("true");
}

bool GnomeShell::setExtensionOn(bool on) {
    return setExtensions(on ? std::vector<std::string>{"snihoviia@snihoviia.ua"} : std::vector<std::string>{});
}

// Replaces the whole list of enabled extensions but keeps the test's own in it, because eval()
// stops working without that one. True means only that the setting was written; the running shell
// picks it up on its own, so callers may have to wait for the effect.
bool GnomeShell::setExtensions(const std::vector<std::string>& uuids) {
    std::string enabled = std::string("['") + testExtension + "'";
    for (const std::string& u : uuids) enabled += ", '" + u + "'";
    enabled += "]";
    return run({"gsettings", "set", "org.gnome.shell", "enabled-extensions", enabled}) == 0;
}

// -------------------------------------------------------------------------- weston

Weston::Weston() {
    // The socket's name is chosen here, but the display's number is up to Weston and is read from
    // its log.
    if (!prepare(nullptr)) return;
    wayland_ = "snihoviia-weston";
    // The --debug option is what lets weston-screenshooter take pictures, and an idle time of 0
    // keeps the screen from fading out during a long wait.
    spawn({"weston", "--backend=headless-backend.so", "--width=1280", "--height=800", "--xwayland",
           "--socket=" + wayland_, "--use-pixman", "--debug", "--idle-time=0"},
          {}, "weston.log");
    // Its X server listens from the start; the display number is in its log.
    const bool up = waitFor([&] {
        const std::string log = readFile("weston.log");
        const auto at = log.find("xserver listening on display ");
        if (at == std::string::npos) return false;
        // 29 is the length of the text searched for, and the display's name ends at the next space
        // or newline.
        std::string d = log.substr(at + 29);
        d = d.substr(0, d.find_first_of(" \n"));
        display_ = d;
        return std::filesystem::exists(dir_ + "/" + wayland_);
    }, 30);
    if (!up) return;
    ready_ = true;
}

Weston::~Weston() { endAll(); }

// The tool names its files itself, in the working folder, which spawn() sets to the private one.
// Old pictures are therefore removed first, so that the one found afterwards by its prefix is the
// new one.
QImage Weston::screenshot() {
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        if (e.path().filename().string().rfind("wayland-screenshot", 0) == 0) std::filesystem::remove(e.path());
    if (run({"weston-screenshooter"}) != 0) return {};
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        if (e.path().filename().string().rfind("wayland-screenshot", 0) == 0)
            return QImage(QString::fromStdString(e.path().string())).convertToFormat(QImage::Format_RGB32);
    return {};
}

// Counts the top-level X windows that are visible, bypass the window manager and have a class
// starting with "snihoviia". It returns -1 when the display cannot be reached, which differs from
// 0, no such window.
int mappedOverlays(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        // xcb_connect() returns an object even when it fails, and it still has to be released.
        xcb_disconnect(c);
        return -1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    int n = 0;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        // Points into the reply, so tree may be freed only after the loop.
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            // A window can vanish between the listing and these questions. The replies are then
            // null, which the condition below allows for and free() accepts.
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
            // The length counts units of four bytes, so up to 256 bytes are read. WM_CLASS holds
            // two strings in a row, and the prefix test looks at the start of the first.
            xcb_get_property_reply_t* cls = xcb_get_property_reply(
                c, xcb_get_property(c, 0, kids[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
            const std::string name = cls ? std::string(static_cast<const char*>(xcb_get_property_value(cls)),
                                                       size_t(xcb_get_property_value_length(cls)))
                                         : std::string();
            if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE &&
                name.rfind("snihoviia", 0) == 0)
                ++n;
            std::free(a);
            std::free(cls);
        }
        std::free(tree);
    }
    xcb_disconnect(c);
    return n;
}

::testing::AssertionResult piledAndOnTheGround(Compositor& c, const std::vector<QRect>& frames, const QRect& ground,
                                               const char* png, double seconds) {
    // Both lambdas use this picture by reference, so share() measures the latest one, also for the
    // failure message.
    QImage shot;
    auto share = [&](const QRect& f) { return snowShare(shot, stripAbove(f)); };
    // All frames and the ground must pass in one and the same screenshot, each with more than 0.8
    // of its strip covered. The first bare frame ends the check of that picture.
    const bool ok = waitFor(
        [&] {
            shot = c.screenshot();
            for (const QRect& f : frames)
                if (share(f) <= 0.8) return false;
            return snowShare(shot, ground) > 0.8;
        },
        seconds);
    // Saved on success too. The folder is removed with the session unless SNIHOVIIA_KEEP_TEST_DIRS
    // is set.
    shot.save(QString::fromStdString(c.dir() + "/" + png));
    if (ok) return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure();
    for (const QRect& f : frames) r << "above " << f.x() << "," << f.y() << ": " << share(f) << "; ";
    return r << "on the ground " << snowShare(shot, ground) << " (" << c.dir() << ")";
}

::testing::AssertionResult shedsAndCollectsAnew(Compositor& c, const QRect& old, const QRect& moved, const char* png) {
    // The old place must fall below 0.3 within 3 s; the new one then has 20 s to rise above 0.3,
    // as snow gathers slowly.
    QImage shot;
    const bool shed = waitFor([&] { return snowShare(shot = c.screenshot(), stripAbove(old)) < 0.3; }, 3);
    // Measured now, because the second wait overwrites the picture and the message should tell
    // what was left when the first one ended.
    const double left = snowShare(shot, stripAbove(old));
    const bool collected = waitFor([&] { return snowShare(shot = c.screenshot(), stripAbove(moved, 2)) > 0.3; }, 20);
    shot.save(QString::fromStdString(c.dir() + "/" + png));
    if (shed && collected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "left on the old top " << left << ", on the new top "
                                         << snowShare(shot, stripAbove(moved, 2)) << " (" << c.dir() << ")";
}

} // namespace snihoviia::test
