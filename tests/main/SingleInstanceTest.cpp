// One Сніговія per desktop, for sure: a second start is turned away and opens the
// first one's menu at the pointer; a killed one blocks no one; neither a bus nor its
// absence, a spelling of the display, a link or a folder of another user lets a
// second copy run or keeps the first from starting; and without a session bus none
// is started.
#include "harness/Desktop.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace snihoviia {
namespace {

using test::Desktop;
using test::waitFor;
namespace fs = std::filesystem;

Desktop::Options adopting() {
    Desktop::Options o;
    o.adoptOrphans = true; // a bus started behind our back becomes ours to see and end
    return o;
}

// Processes of this test's (adopted ones included) with a command name starting so.
std::vector<std::string> childrenNamed(const std::string& prefix) {
    std::vector<std::string> found;
    if (DIR* d = opendir("/proc")) {
        while (const dirent* e = readdir(d)) {
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            const size_t open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            long ppid = 0;
            char state = 0;
            const std::string comm = line.substr(open + 1, close - open - 1);
            if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == getpid() &&
                state != 'Z' && comm.rfind(prefix, 0) == 0)
                found.push_back(comm + " " + e->d_name);
        }
        closedir(d);
    }
    return found;
}

class SingleInstance : public ::testing::Test {
protected:
    SingleInstance() : desk(adopting()) {}
    void SetUp() override {
        ASSERT_TRUE(desk.ready()) << desk.dir().toStdString();
        dir = desk.dir().toStdString();
        fs::create_directories(dir + "/config/snihoviia");
        std::ofstream(dir + "/config/snihoviia/snihoviia.ini") << "[General]\nrate=30\n";
        runtime = dir + "/runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        // A shared temporary folder of the test's own, open to every user like /tmp.
        char tmpl[] = "/tmp/snihoviia-shared-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        shared = tmpl;
        ::chmod(shared.c_str(), 01777);
        env = {{"XDG_CONFIG_HOME", dir + "/config"}, {"XDG_RUNTIME_DIR", runtime},
               {"XDG_CACHE_HOME", dir + "/cache"}, {"TMPDIR", shared},
               {"QT_QPA_PLATFORM", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}};
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(shared, ignored);
    }
    // A session bus of this test's own; its address.
    std::string startBus() {
        const std::string file = dir + "/bus.address";
        desk.spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, "bus.address");
        std::string address;
        EXPECT_TRUE(waitFor(
            [&] {
                std::ifstream in(file);
                std::getline(in, address);
                return !address.empty();
            },
            10));
        return address;
    }
    QString log(const std::string& name) const {
        QFile f(QString::fromStdString(dir + "/" + name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The first instance, up when it has printed its launch line.
    pid_t startFirst(const std::string& name, std::map<std::string, std::string> extra = {}) {
        std::map<std::string, std::string> e = env;
        for (const auto& [k, v] : extra) e[k] = v;
        const pid_t pid = desk.spawn({SNIHOVIIA_BINARY, "--debug"}, e, name);
        const bool up = waitFor([&] { return log(name).contains("launch: screens=1") || !desk.alive(pid); }, 20);
        EXPECT_TRUE(up && desk.alive(pid)) << name << ": " << log(name).toStdString();
        return pid;
    }
    struct Run {
        int status = -1;
        QString err;
    };
    Run runOnce(std::map<std::string, std::string> extra = {}) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", QString::fromStdString(desk.display()));
        std::map<std::string, std::string> all = env;
        for (const auto& [k, v] : extra) all[k] = v;
        for (const auto& [k, v] : all) {
            if (v.empty()) e.remove(QString::fromStdString(k));
            else e.insert(QString::fromStdString(k), QString::fromStdString(v));
        }
        p.setProcessEnvironment(e);
        p.start(SNIHOVIIA_BINARY, {"--debug"});
        Run r;
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            r.err = "(did not end) " + QString::fromUtf8(p.readAllStandardError());
            return r;
        }
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    static bool turnedAway(const Run& r) {
        return r.status == 0 && r.err.contains("snihoviia: Сніговія is already running on this desktop");
    }
    // Share of light pixels (a menu's background) in `area` of the screen.
    double light(QRect area) {
        const QImage shot = desk.screenshot().copy(area);
        int n = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                n += qGray(shot.pixel(x, y)) > 200;
        return double(n) / ((shot.height() / 2) * (shot.width() / 2));
    }
    // A user of the tests' own, for what another user on the machine can do.
    static std::optional<passwd> otherUser() {
        const char* name = "snihoviia-other";
        if (::getuid() != 0) return std::nullopt;
        if (!::getpwnam(name)) {
            const std::string cmd = std::string("useradd -M -d /nonexistent -s /usr/sbin/nologin ") + name;
            if (std::system(cmd.c_str()) != 0) return std::nullopt;
        }
        const passwd* pw = ::getpwnam(name);
        if (!pw) return std::nullopt;
        return *pw;
    }
    // Runs `argv` as that user; up when it prints "held".
    pid_t asOther(const passwd& pw, const std::vector<std::string>& argv, const std::string& name) {
        std::vector<std::string> full{"setpriv", "--reuid=" + std::to_string(pw.pw_uid),
                                      "--regid=" + std::to_string(pw.pw_gid), "--clear-groups"};
        full.insert(full.end(), argv.begin(), argv.end());
        const pid_t pid = desk.spawn(full, {}, name);
        EXPECT_TRUE(waitFor([&] { return log(name).contains("held"); }, 10)) << log(name).toStdString();
        return pid;
    }
    void oneRunsAndTheNextIsTurnedAway(const std::string& why) {
        const pid_t first = startFirst("first.log");
        EXPECT_TRUE(desk.alive(first)) << why;
        const Run second = runOnce();
        EXPECT_TRUE(turnedAway(second)) << why << ": " << second.status << " " << second.err.toStdString()
                                        << "\nfirst (" << dir << "): " << log("first.log").toStdString();
        EXPECT_EQ(desk.end(first), 0) << why;
        QFile::remove(QString::fromStdString(dir + "/first.log"));
    }

    Desktop desk;
    std::string dir, runtime, shared;
    std::map<std::string, std::string> env;
};

// The second start opens the first one's menu where the pointer is; then the first is
// killed, and the next start runs.
TEST_F(SingleInstance, HeldByTheSessionBusNameAndTheLockASecondStartOpensTheMenu) {
    env["DBUS_SESSION_BUS_ADDRESS"] = startBus();
    const pid_t first = startFirst("first.log");
    ASSERT_EQ(desk.run({"xdotool", "mousemove", "300", "150"}), 0);
    const QRect underPointer(305, 155, 200, 300);
    ASSERT_LT(light(underPointer), 0.2) << "something light is there already";
    const Run second = runOnce();
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "snihoviia: Сніговія is already running on this desktop; its menu is opened at the pointer\n");
    EXPECT_TRUE(waitFor([&] { return light(underPointer) > 0.6; }, 5)) << "no menu at the pointer";
    desk.screenshot().save(QString::fromStdString(dir + "/menu-at-pointer.png"));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(runtime) + "/snihoviia-" +
                                  QString::fromStdString(desk.display()).mid(1) + ".lock"));

    ::kill(first, SIGKILL);
    desk.end(first);
    const pid_t third = startFirst("third.log");
    EXPECT_TRUE(desk.alive(third));
    EXPECT_EQ(desk.end(third), 0);
}

// No session bus: the lock alone holds the desktop, the menu still opens on a second
// start, and no bus is started for the program, nor left behind.
TEST_F(SingleInstance, WithoutASessionBusNoneIsStartedOrLeft) {
    const pid_t first = startFirst("first.log");
    ASSERT_EQ(desk.run({"xdotool", "mousemove", "300", "150"}), 0);
    const Run second = runOnce();
    EXPECT_EQ(second.err, "snihoviia: Сніговія is already running on this desktop; its menu is opened at the pointer\n");
    EXPECT_TRUE(waitFor([&] { return light(QRect(305, 155, 200, 300)) > 0.6; }, 5)) << "no menu at the pointer";
    desk.run({"xdotool", "key", "Escape"});
    EXPECT_EQ(desk.end(first), 0);
    // dbus-launch leaves itself and its daemon behind and marks the display as having a bus.
    EXPECT_EQ(childrenNamed("dbus-"), std::vector<std::string>{});
    const auto owned = desk.output({"sh", "-c", "xprop -root | grep -c _DBUS_SESSION_BUS_ || true"});
    ASSERT_TRUE(owned);
    EXPECT_EQ(*owned, "0\n") << "a bus was started for the display";
    EXPECT_TRUE(log("first.log").contains("launch: screens=1"));
}

// A bus dbus-launch started for the display before (another program's, without an
// address of its own) is the session's: the program joins it and starts no other.
TEST_F(SingleInstance, WithoutAnAddressABusAlreadyStartedForTheDisplayIsJoined) {
    std::ifstream idFile("/etc/machine-id");
    std::string id;
    std::getline(idFile, id);
    if (id.empty()) GTEST_SKIP() << "no machine id";
    // Into a file: the daemon keeps what dbus-launch wrote to open, a pipe would not end.
    const std::string file = dir + "/launched";
    ASSERT_EQ(desk.run({"sh", "-c", "dbus-launch --autolaunch=" + id + " --sh-syntax >" + file + " 2>&1 </dev/null"}), 0);
    std::ifstream in(file);
    const auto said = std::optional<std::string>(std::string(std::istreambuf_iterator<char>(in), {}));
    const auto from = said->find("DBUS_SESSION_BUS_ADDRESS='");
    ASSERT_NE(from, std::string::npos) << *said;
    const std::string address = said->substr(from + 26, said->find('\'', from + 26) - from - 26);
    const auto before = childrenNamed("dbus-");
    const pid_t first = startFirst("first.log");
    const std::string name = "string:ua.snihoviia.Snihoviia.Display_" + desk.display().substr(1);
    const auto owner = desk.output({"dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", name});
    ASSERT_TRUE(owner);
    EXPECT_NE(owner->find("boolean true"), std::string::npos) << *owner;
    EXPECT_EQ(desk.end(first), 0);
    EXPECT_EQ(childrenNamed("dbus-"), before) << "another bus was started";
}

// Which copy has a bus, and how the display is spelt, changes nothing.
TEST_F(SingleInstance, BusOrNotAndEverySpellingOfTheDisplayAreOneClaim) {
    const std::string bus = startBus();
    const std::string d = desk.display(); // ":N"
    struct Case {
        const char* name;
        std::map<std::string, std::string> first, second;
    };
    const std::vector<Case> cases{
        {"bus, then none", {{"DBUS_SESSION_BUS_ADDRESS", bus}}, {}},
        {"none, then bus", {}, {{"DBUS_SESSION_BUS_ADDRESS", bus}}},
        {":N, then unix:N", {}, {{"DISPLAY", "unix" + d}}},
        {"unix:N, then :N.0", {{"DISPLAY", "unix" + d}}, {{"DISPLAY", d + ".0"}}},
        {":N.0 with a bus, then :N", {{"DISPLAY", d + ".0"}, {"DBUS_SESSION_BUS_ADDRESS", bus}}, {}},
        // The lock elsewhere, the bus shared: the name turns it away, and carries the request.
        {"another runtime folder, the same bus", {{"DBUS_SESSION_BUS_ADDRESS", bus}},
         {{"DBUS_SESSION_BUS_ADDRESS", bus}, {"XDG_RUNTIME_DIR", dir + "/runtime2"}}},
    };
    fs::create_directories(dir + "/runtime2");
    fs::permissions(dir + "/runtime2", fs::perms::owner_all, fs::perm_options::replace);
    for (const Case& c : cases) {
        const pid_t first = startFirst("first.log", c.first);
        EXPECT_TRUE(desk.alive(first)) << c.name;
        const Run second = runOnce(c.second);
        EXPECT_TRUE(turnedAway(second)) << c.name << ": " << second.status << " " << second.err.toStdString();
        EXPECT_TRUE(second.err.contains("its menu is opened at the pointer")) << c.name << ": " << second.err.toStdString();
        desk.run({"xdotool", "key", "Escape"});
        EXPECT_EQ(desk.end(first), 0) << c.name;
        QFile::remove(QString::fromStdString(dir + "/first.log"));
    }
}

// Runtime folders that are not the user's alone, and links planted for the lock: the
// program never runs twice, and never writes through the link.
TEST_F(SingleInstance, AFolderOrALinkNotOfTheUsersOwnNeverMeansTwoCopies) {
    const auto other = otherUser();
    if (!other) GTEST_SKIP() << "needs root to make a second user";
    const std::string lockName = "snihoviia-" + desk.display().substr(1) + ".lock";
    const std::string uid = std::to_string(::getuid());

    // A runtime folder of another user's, mode 755 or 700: not used; the program's own
    // folder in the temporary one is, made mode 700.
    const std::string own = shared + "/snihoviia-" + uid;
    for (const mode_t mode : {0755, 0700}) {
        const std::string foreign = dir + "/foreign-runtime-" + std::to_string(mode);
        fs::create_directories(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), other->pw_uid, other->pw_gid), 0);
        ::chmod(foreign.c_str(), mode);
        env["XDG_RUNTIME_DIR"] = foreign;
        oneRunsAndTheNextIsTurnedAway("foreign runtime folder " + std::to_string(mode));
        EXPECT_FALSE(fs::exists(foreign + "/" + lockName)) << mode;
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0) << own;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
    }

    // A link at the lock's name in the user's own runtime folder: it says so and leaves.
    env["XDG_RUNTIME_DIR"] = runtime;
    const std::string target = dir + "/not-a-lock";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, runtime + "/" + lockName);
    const Run linked = runOnce();
    EXPECT_EQ(linked.status, 1) << linked.err.toStdString();
    EXPECT_TRUE(linked.err.startsWith("snihoviia: cannot make sure Сніговія runs only once on this desktop: "))
        << linked.err.toStdString();
    std::ifstream kept(target);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep");
    fs::remove(runtime + "/" + lockName);

    // Without a runtime folder, another user has planted a link at the program's folder in
    // the shared temporary one, to a folder of the user's own: it is not followed (the
    // link could be turned elsewhere at any time); the last safe place serves.
    env["XDG_RUNTIME_DIR"] = "";
    fs::remove_all(own);
    const std::string ours = dir + "/ours";
    fs::create_directories(ours);
    fs::permissions(ours, fs::perms::owner_all, fs::perm_options::replace);
    asOther(*other, {"sh", "-c", "ln -s " + ours + " " + own + " && echo held && exec sleep 600"}, "link.log");
    ASSERT_TRUE(fs::is_symlink(own));
    oneRunsAndTheNextIsTurnedAway("another user's link to a folder of ours");
    EXPECT_FALSE(fs::exists(ours + "/" + lockName)) << "the link was followed";
    EXPECT_TRUE(fs::exists(dir + "/cache/snihoviia/" + lockName)) << "the cache folder is the last safe place";

    // Another user has made the program's folder first, mode 777, and holds a lock there,
    // mode 666, and one at the name older versions used: ours runs all the same, once.
    const std::string hold =
        "import fcntl, os, sys, time\n"
        "fds = []\n"
        "os.unlink(sys.argv[1]); os.mkdir(sys.argv[1]); os.chmod(sys.argv[1], 0o777)\n"
        "for p in sys.argv[2:]:\n"
        "    fd = os.open(p, os.O_CREAT | os.O_RDWR, 0o666); os.fchmod(fd, 0o666)\n"
        "    fcntl.flock(fd, fcntl.LOCK_EX); fds.append(fd)\n"
        "print('held', flush=True); time.sleep(600)\n";
    asOther(*other,
            {"/usr/bin/python3", "-c", hold, own, own + "/" + lockName,
             shared + "/snihoviia-" + uid + "-" + desk.display().substr(1) + ".lock"},
            "other.log");
    ASSERT_TRUE(fs::is_directory(own) && !fs::is_symlink(own));
    oneRunsAndTheNextIsTurnedAway("another user's folder and locks in the shared folder");
}

} // namespace
} // namespace snihoviia
