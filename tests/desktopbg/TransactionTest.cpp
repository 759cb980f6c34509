// The user's desktop background as a transaction, on real desktops (Xfce with xfconfd,
// MATE with dconf): kept for sure before the desktop is touched or not touched at all;
// put back only where our picture still shows; only our own keys, of their own type and
// range, go back; a restore that cannot finish is given up after a few starts; and a
// stalled settings service holds up no frames.
#include "DesktopRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace snihoviia::test;

namespace {

constexpr QRgb newer = 0xff8040c0; // a picture the user chose while the program was not running
constexpr int maxTries = 5;        // the program's bound on starts that try to put a background back

enum class Spoilt { readOnly, full };

class BackgroundTransaction : public DesktopRun, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { case_ = &cases[GetParam()]; }

    bool isXfce() const { return kase().name == "Xfce"; }
    QString home(const char* var) const { return QString::fromStdString(desk->environment().at(var)); }
    QString keptPath() const { return home("XDG_CONFIG_HOME") + "/snihoviia/desktop-background.json"; }
    QString ourFolder() const { return home("XDG_DATA_HOME") + "/snihoviia/desktop-background"; }
    QByteArray hostLog() const {
        QFile f(desk->dir() + "/host-" + QString::number(runs) + ".log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool logSays(const char* what, double seconds = 30) {
        return waitFor([&] { return hostLog().contains(what); }, seconds);
    }
    void quit(pid_t program) {
        send("quit");
        EXPECT_TRUE(waitFor([&] { return !desk->alive(program); }, 40)) << "did not quit";
        desk->end(program);
    }
    void killHard(pid_t program) {
        ::kill(program, SIGKILL);
        desk->end(program);
    }
    // A run that chooses no wallpaper: it puts back what is kept, then quits.
    void runWithoutWallpaper(const std::function<void()>& meanwhile = {}) {
        storeChoice("");
        const pid_t program = startProgram();
        ASSERT_GT(program, 0) << logs();
        EXPECT_TRUE(waitFor([&] { return !QFile::exists(keptPath()); }, 30)) << readWhole(keptPath()) << logs();
        if (meanwhile) meanwhile();
        quit(program);
    }
    // Our picture shown, then the program killed: the kept background waits for the next start.
    void leftShowing() {
        storeChoice("custom");
        const pid_t program = startProgram();
        ASSERT_GT(program, 0) << logs();
        ASSERT_TRUE(oursShown()) << logs();
        killHard(program);
        ASSERT_TRUE(QFile::exists(keptPath()));
    }
    static std::string readWhole(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(none)");
    }
    void keep(const QString& saved) {
        const QJsonArray list{QJsonObject{{"desktop", isXfce() ? "xfce" : "mate"}, {"saved", saved}, {"tries", 0}}};
        QFile f(keptPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    }
    QString xfconf(const QString& property) {
        return capture(*desk, {"xfconf-query", "-c", "xfce4-desktop", "-p", property}).trimmed();
    }
    QStringList xfceImages() {
        QStringList out;
        for (const QString& p : capture(*desk, {"xfconf-query", "-c", "xfce4-desktop", "-l"}).split(u'\n'))
            if (p.endsWith(u"/last-image")) out << p;
        return out;
    }
    // The user's own background as bringUp() left it, whatever has happened since.
    void putOwnBack() {
        if (isXfce()) {
            for (const QString& line : own.split(u'\n', Qt::SkipEmptyParts)) {
                const QString property = line.section(u' ', 0, 0), value = line.section(u' ', 1).trimmed();
                const char* type = property.endsWith(u"/last-image") ? "string" : property.endsWith(u"/image-style") ? "int" : nullptr;
                if (type) capture(*desk, {"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-n", "-t", type, "-s", value});
            }
        } else {
            QFile dump(desk->dir() + "/own.dconf");
            ASSERT_TRUE(dump.open(QIODevice::WriteOnly | QIODevice::Truncate));
            dump.write(own.toUtf8());
            dump.close();
            capture(*desk, {"sh", "-c", "dconf reset -f /org/mate/desktop/background/ && dconf load /org/mate/desktop/background/ < \"$0\"",
                            dump.fileName()});
        }
        ASSERT_TRUE(backgroundIs(own)) << kase().background(*desk).toStdString();
    }
    static QString styleOf(QString image) { return image.replace("/last-image", "/image-style"); }
    QString gsettings(const char* key) {
        return capture(*desk, {"gsettings", "get", "org.mate.background", key}).trimmed();
    }
    // Runs the rest in a mount namespace of its own where `folder` is a small filesystem,
    // read-only or full, holding what it held. Needs root (the session bus would not
    // know a user mapped to root in a user namespace).
    static std::vector<std::string> spoilt(const QString& folder, Spoilt how) {
        const std::string script =
            "set -e; dir=\"$1\"; how=\"$2\"; shift 2; keep=$(mktemp -d); cp -a \"$dir\"/. \"$keep\"/;"
            " mount -t tmpfs -o size=64k snihoviia-test \"$dir\"; cp -a \"$keep\"/. \"$dir\"/; rm -rf \"$keep\";"
            " if [ \"$how\" = full ]; then cat /dev/zero > \"$dir/filler\" 2>/dev/null || true; fi;"
            " if [ \"$how\" = ro ]; then mount -o remount,ro \"$dir\"; fi; exec \"$@\"";
        return {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", folder.toStdString(),
                how == Spoilt::full ? "full" : "ro"};
    }
};

// Item: nothing of the desktop is touched where its background cannot be kept for sure,
// and what failed is said in words; a picture that cannot be written is shown in our
// own window with the reason.
TEST_P(BackgroundTransaction, WhereNothingCanBeKeptTheDesktopIsNotTouched) {
    if (::geteuid() != 0) GTEST_SKIP() << "a small or read-only filesystem of its own needs root";
    bringUp();
    if (IsSkipped() || HasFatalFailure()) return;
    struct Case {
        const char* name;
        QString folder;
        Spoilt how;
        std::vector<const char*> said;
    };
    const Case spoilts[] = {
        {"read-only config folder", home("XDG_CONFIG_HOME") + "/snihoviia", Spoilt::readOnly,
         {"cannot keep a copy of your desktop background", "Read-only file system"}},
        {"full config folder", home("XDG_CONFIG_HOME") + "/snihoviia", Spoilt::full,
         {"cannot keep a copy of your desktop background", "No space left on device"}},
        {"full data folder", home("XDG_DATA_HOME") + "/snihoviia", Spoilt::full,
         {"cannot write", "No space left on device", "shown in a window of ours"}},
    };
    for (const Case& c : spoilts) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(c.folder);
        storeChoice("custom");
        const pid_t program = startProgram(spoilt(c.folder, c.how));
        ASSERT_GT(program, 0) << logs();
        for (const char* words : c.said) EXPECT_TRUE(logSays(words)) << words << "\n" << hostLog().toStdString();
        EXPECT_TRUE(shows(ours)) << "the picture is not shown in our window";
        EXPECT_EQ(kase().background(*desk), own) << "the desktop was touched";
        quit(program);
        EXPECT_EQ(kase().background(*desk), own);
        EXPECT_TRUE(shows(users));
        EXPECT_FALSE(QFile::exists(keptPath()));
    }
    // Nothing of ours stays behind, not even an empty folder.
    EXPECT_FALSE(QFileInfo::exists(ourFolder()));
}

// Item: a newer choice of the user's, made while the program was killed, stands.
TEST_P(BackgroundTransaction, TheUsersNewerChoiceStands) {
    bringUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const QString newerFile = writePicture(desk->dir() + "/newer.png", newer);
    for (const bool wallpaperAgain : {false, true}) {
        SCOPED_TRACE(wallpaperAgain ? "the next start shows a wallpaper again" : "the next start shows none");
        leftShowing();
        if (HasFatalFailure()) return;
        kase().setUsers(*desk, newerFile);
        ASSERT_TRUE(shows(newer)) << logs();
        const QString chosen = kase().background(*desk);
        if (wallpaperAgain) {
            storeChoice("custom");
            const pid_t program = startProgram();
            ASSERT_GT(program, 0);
            ASSERT_TRUE(oursShown());
            quit(program);
        } else {
            runWithoutWallpaper();
        }
        EXPECT_TRUE(backgroundIs(chosen)) << kase().background(*desk).toStdString();
        EXPECT_TRUE(shows(newer));
        EXPECT_FALSE(QFile::exists(keptPath()));
        putOwnBack();
        if (HasFatalFailure()) return;
    }
    // Nothing of ours stays behind, not even an empty folder.
    EXPECT_FALSE(QFileInfo::exists(ourFolder()));
}

// Item: a setting the user did not have is reset, and a reset of one that is not there
// (xfconf's PropertyNotFound: a run killed half way through putting it back) is done, not
// tried again at every start.
TEST_P(BackgroundTransaction, ASettingTheUserDidNotHaveIsResetOnce) {
    bringUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto removeFit = [&] {
        if (isXfce())
            for (const QString& image : xfceImages()) capture(*desk, {"xfconf-query", "-c", "xfce4-desktop", "-p", styleOf(image), "-r"});
        else
            capture(*desk, {"gsettings", "reset", "org.mate.background", "picture-options"});
    };
    removeFit();
    own = kase().background(*desk);
    leftShowing();
    if (HasFatalFailure()) return;
    removeFit(); // as if it had been reset, and the run killed before it could say so
    runWithoutWallpaper();
    EXPECT_TRUE(backgroundIs(own)) << kase().background(*desk).toStdString();
    EXPECT_FALSE(hostLog().contains("could not be put back")) << hostLog().toStdString();
    // The next start has nothing left to do.
    runWithoutWallpaper();
    EXPECT_FALSE(hostLog().contains("desktop background")) << hostLog().toStdString();
}

// Item: a damaged or foreign kept value puts nothing foreign into the desktop's settings,
// changes no setting's type, and never leaves the desktop on a picture we removed; one
// kept for another desktop waits and does not stop this one.
TEST_P(BackgroundTransaction, DamagedForeignAndOtherDesktopsValues) {
    bringUp();
    if (IsSkipped() || HasFatalFailure()) return;
    struct Case {
        const char* name;
        QString saved;
        std::function<void()> check;
    };
    std::vector<Case> damaged;
    const auto notOurs = [&] {
        EXPECT_TRUE(waitFor([&] { return !kase().background(*desk).contains("snihoviia/desktop-background"); }, 20))
            << "the desktop still shows our removed picture: " << kase().background(*desk).toStdString();
    };
    if (isXfce()) {
        const QStringList images = xfceImages();
        ASSERT_FALSE(images.isEmpty());
        QJsonObject injected, retyped;
        for (const QString& image : images) {
            injected.insert(image, QJsonObject{{"s", usersFile}});
            retyped.insert(image, QJsonObject{{"s", usersFile}});
            retyped.insert(styleOf(image), QJsonObject{{"s", "five"}});
        }
        injected.insert("/general/injected", QJsonObject{{"s", "x"}});
        const auto text = [](const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };
        damaged = {
            {"a list of numbers", "[1,2,3]", notOurs},
            {"a foreign property", text(injected),
             [&] {
                 EXPECT_TRUE(shows(users));
                 EXPECT_EQ(xfconf("/general/injected"), "");
             }},
            {"a style of another type", text(retyped),
             [&] {
                 EXPECT_TRUE(shows(users));
                 for (const QString& image : xfceImages()) {
                     const QString style = xfconf(styleOf(image));
                     bool number = false;
                     style.toInt(&number);
                     EXPECT_TRUE(style.isEmpty() || number) << style.toStdString();
                 }
             }},
        };
    } else {
        const QString name = "'" + usersFile + "'";
        damaged = {
            {"a list of numbers", "[1,2,3]", notOurs},
            {"a fit out of range",
             QString::fromUtf8(QJsonDocument(QJsonObject{{"picture-filename", name}, {"picture-options", "'nonsense'"}})
                                   .toJson(QJsonDocument::Compact)),
             [this, name] {
                 EXPECT_TRUE(shows(users));
                 EXPECT_EQ(gsettings("picture-filename"), name);
                 EXPECT_NE(gsettings("picture-options"), "'nonsense'");
             }},
        };
    }
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        leftShowing();
        if (HasFatalFailure()) return;
        keep(c.saved);
        runWithoutWallpaper();
        EXPECT_TRUE(hostLog().contains("not its own")) << hostLog().toStdString();
        c.check();
        runWithoutWallpaper();
        EXPECT_FALSE(hostLog().contains("desktop background")) << "tried again: " << hostLog().toStdString();
        putOwnBack();
        if (HasFatalFailure()) return;
    }

    // One kept on Plasma: this desktop still takes the picture, and it still waits.
    const QByteArray plasma = R"([{"desktop":"plasma","saved":"[{\"id\":1,\"plugin\":\"org.kde.image\"}]","tries":0}])";
    {
        QFile f(keptPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(plasma);
    }
    storeChoice("custom");
    const pid_t program = startProgram();
    ASSERT_GT(program, 0);
    EXPECT_TRUE(oursShown()) << "not through the desktop: " << hostLog().toStdString();
    EXPECT_GT(drawnOver(desk->screenshot(), icons, seen(ours)), 0.03) << "the icons are hidden";
    quit(program);
    EXPECT_TRUE(backgroundIs(own)) << kase().background(*desk).toStdString();
    EXPECT_EQ(readWhole(keptPath()), plasma.toStdString());
}

// A run ended with SIGKILL a few milliseconds after SIGTERM, in the middle of putting the
// background back: the next start finishes the job once, and nothing is retried after.
TEST_P(BackgroundTransaction, KilledWhilePuttingBack) {
    bringUp();
    if (IsSkipped() || HasFatalFailure()) return;
    constexpr int trials = 9;
    for (int i = 0; i < trials; ++i) {
        SCOPED_TRACE(i);
        storeChoice("custom");
        const pid_t program = startProgram();
        ASSERT_GT(program, 0) << logs();
        ASSERT_TRUE(oursShown()) << logs();
        ::kill(program, SIGTERM);
        ::usleep(useconds_t(1000 * (1 + i % 5))); // 1–5 ms
        killHard(program);
        runWithoutWallpaper();
        EXPECT_TRUE(backgroundIs(own)) << kase().background(*desk).toStdString();
        EXPECT_FALSE(hostLog().contains("could not be put back")) << hostLog().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(ourFolder()));
}

INSTANTIATE_TEST_SUITE_P(Desktops, BackgroundTransaction, ::testing::Values(0, 1),
                         [](const auto& info) { return cases[info.param].name; });

} // namespace
