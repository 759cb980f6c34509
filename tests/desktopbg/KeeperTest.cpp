// Keeping and putting back the user's desktop background, over a fake desktop and the
// real kept file (a new keeper over the same file stands for the next start).
#include "desktopbg/BackgroundKeeper.h"
#include "desktopbg/DurableFile.h"
#include "desktopbg/DesktopWindow.h"
#include "desktopbg/JsString.h"
#include "desktopbg/PcmanfmSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace snihoviia;

namespace {

// One desktop's background as its setting holds it; what a test makes fail fails. A
// picture whose name starts with "ours" is ours.
struct FakeDesktop {
    QString current;
    bool readFails = false, setFails = false, restoreFails = false;
    int reads = 0, sets = 0, restores = 0;
    std::function<void()> onSet; // runs inside set(), before the desktop changes
};

bool oursIn(const QString& v) { return v.startsWith(u"ours") || v == u"half-set"; }

class Fake : public DesktopBackground {
public:
    Fake(QString kind, FakeDesktop& d) : kind_(std::move(kind)), d_(d) {}
    QString kind() const override { return kind_; }
    std::optional<QString> read(const QString& kept, QStringList* rejected) override {
        ++d_.reads;
        if (d_.readFails) return std::nullopt;
        if (kept.startsWith(u"bad") && rejected) *rejected << kept;
        if (oursIn(d_.current)) return kept.startsWith(u"bad") ? QString() : kept;
        return d_.current;
    }
    bool set(const QString& file) override {
        ++d_.sets;
        if (d_.onSet) d_.onSet();
        if (d_.setFails) {
            d_.current = QStringLiteral("half-set"); // some of it changed
            return false;
        }
        d_.current = file;
        return true;
    }
    bool restore(const QString& kept, QStringList*) override {
        ++d_.restores;
        if (d_.restoreFails) return false;
        if (oursIn(d_.current)) d_.current = kept; // a newer choice of the user's stands
        return true;
    }

private:
    QString kind_;
    FakeDesktop& d_;
};

class KeeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        desktops["xfce"].current = "user.jpg";
        desktops["mate"].current = "mate-user.jpg";
        desktops["plasma"].current = "plasma-user.jpg";
        start();
    }
    // A run of the program: a keeper over the kept file, as at each start.
    void start() {
        keeper = std::make_unique<BackgroundKeeper>(
            BackgroundKeeper::Store{[this] { return QString::fromUtf8(readWhole(storePath)); },
                                    [this](const QString& v) { return writeDurably(storePath, v.toUtf8()); }},
            [this](const QString& kind) -> std::unique_ptr<DesktopBackground> {
                if (!desktops.count(kind)) return nullptr;
                return std::make_unique<Fake>(kind, desktops[kind]);
            },
            [this](const QString& line) { told << line; });
    }
    Fake on(const QString& kind) { return Fake(kind, desktops[kind]); }
    void keepRaw(const QByteArray& text) { ASSERT_EQ(writeDurably(storePath, text), ""); }

    QTemporaryDir dir;
    QString storePath = dir.filePath("config/snihoviia/desktop-background.json");
    std::map<QString, FakeDesktop> desktops;
    std::unique_ptr<BackgroundKeeper> keeper;
    QStringList told;
};

using Shown = BackgroundKeeper::Shown;

TEST_F(KeeperTest, ShowsOursAndPutsTheUsersBackOnceSwitchedOff) {
    Fake xfce = on("xfce");
    ASSERT_EQ(keeper->show(xfce, "ours-1.png"), Shown::shown);
    EXPECT_EQ(desktops["xfce"].current, "ours-1.png");
    EXPECT_TRUE(keeper->holds());
    // Another photo: the desktop now shows ours, which must not become "the user's".
    ASSERT_EQ(keeper->show(xfce, "ours-2.png"), Shown::shown);
    EXPECT_EQ(desktops["xfce"].current, "ours-2.png");
    ASSERT_TRUE(keeper->restore({"xfce"}));
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
    EXPECT_FALSE(keeper->holds());
    EXPECT_FALSE(QFile::exists(storePath));
    // Switched off again: nothing left to put back, nothing written.
    desktops["xfce"].current = "changed-by-user.jpg";
    EXPECT_TRUE(keeper->restore({"xfce"}));
    EXPECT_EQ(desktops["xfce"].current, "changed-by-user.jpg");
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

TEST_F(KeeperTest, ARunThatEndsWithoutPuttingBackLeavesItForTheNextStart) {
    Fake xfce = on("xfce");
    // The saved background is in the file before the desktop is touched at all.
    desktops["xfce"].onSet = [this] { EXPECT_TRUE(readWhole(storePath).contains("user.jpg")); };
    ASSERT_EQ(keeper->show(xfce, "ours.png"), Shown::shown);
    desktops["xfce"].onSet = nullptr;

    start(); // killed (kill -9): nothing ran on the way out
    EXPECT_TRUE(keeper->holds());
    // The next start shows a photo again: what the desktop shows now is ours, not the user's.
    Fake again = on("xfce");
    ASSERT_EQ(keeper->show(again, "ours-next.png"), Shown::shown);

    start(); // killed again; this start chooses no wallpaper
    ASSERT_TRUE(keeper->restore({"xfce"}));
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
    start();
    EXPECT_FALSE(keeper->holds());
}

TEST_F(KeeperTest, TheUsersNewerChoiceStandsAndTheOlderOneIsDropped) {
    Fake xfce = on("xfce");
    ASSERT_EQ(keeper->show(xfce, "ours.png"), Shown::shown);
    // Killed; while nothing runs, the user picks B.
    desktops["xfce"].current = "B.jpg";
    start();
    ASSERT_TRUE(keeper->restore({"xfce"}));
    EXPECT_EQ(desktops["xfce"].current, "B.jpg");
    EXPECT_FALSE(keeper->holds());

    // The same with a wallpaper at the next start: B is the one kept, and B comes back.
    ASSERT_EQ(keeper->show(xfce, "ours.png"), Shown::shown);
    desktops["xfce"].current = "C.jpg";
    start();
    ASSERT_EQ(keeper->show(xfce, "ours-2.png"), Shown::shown);
    ASSERT_TRUE(keeper->restore({"xfce"}));
    EXPECT_EQ(desktops["xfce"].current, "C.jpg");
}

TEST_F(KeeperTest, NothingIsChangedWhenTheUsersBackgroundCannotBeRead) {
    desktops["xfce"].readFails = true;
    Fake xfce = on("xfce");
    EXPECT_EQ(keeper->show(xfce, "ours.png"), Shown::unread);
    EXPECT_EQ(desktops["xfce"].sets, 0);
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
    EXPECT_FALSE(keeper->holds());
}

TEST_F(KeeperTest, NothingIsChangedWhenTheUsersBackgroundCannotBeStored) {
    // The config folder's place is taken by a file: nothing can be written under it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("config")));
    QFile blocker(dir.filePath("config/snihoviia"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Fake xfce = on("xfce");
    EXPECT_EQ(keeper->show(xfce, "ours.png"), Shown::unstored);
    EXPECT_EQ(keeper->show(xfce, "ours.png"), Shown::unstored);
    EXPECT_EQ(desktops["xfce"].sets, 0);
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
    ASSERT_EQ(told.size(), 1) << "told once, not at every try";
    EXPECT_TRUE(told[0].contains("cannot keep a copy of your desktop background")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(dir.filePath("config/snihoviia"))) << told[0].toStdString();
}

TEST_F(KeeperTest, ARefusedPictureIsUndone) {
    desktops["xfce"].setFails = true;
    Fake xfce = on("xfce");
    EXPECT_EQ(keeper->show(xfce, "ours.png"), Shown::refused);
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
    EXPECT_FALSE(keeper->holds());
}

TEST_F(KeeperTest, ABackgroundThatCannotBePutBackIsTriedAtABoundedNumberOfStarts) {
    Fake xfce = on("xfce");
    ASSERT_EQ(keeper->show(xfce, "ours.png"), Shown::shown);
    desktops["xfce"].restoreFails = true;
    // Once at the next start it works: put back. Asked again in one run, one try is counted.
    EXPECT_FALSE(keeper->restore({"xfce"}));
    EXPECT_FALSE(keeper->restore({"xfce"}));
    EXPECT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(readWhole(storePath).contains("\"tries\":1")) << readWhole(storePath).toStdString();
    start();
    desktops["xfce"].restoreFails = false;
    ASSERT_TRUE(keeper->restore({"xfce"}));
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");

    // Never works: tried at so many starts, then dropped with one line, and not tried again.
    ASSERT_EQ(keeper->show(xfce, "ours.png"), Shown::shown);
    desktops["xfce"].restoreFails = true;
    told.clear();
    for (int i = 0; i < BackgroundKeeper::maxTries; ++i) {
        EXPECT_EQ(keeper->restore({"xfce"}), i + 1 == BackgroundKeeper::maxTries) << i;
        start();
    }
    EXPECT_FALSE(keeper->holds());
    EXPECT_TRUE(told.last().contains("given up")) << told.join('\n').toStdString();
    const int restores = desktops["xfce"].restores;
    EXPECT_TRUE(keeper->restore({"xfce"}));
    EXPECT_EQ(desktops["xfce"].restores, restores);
}

TEST_F(KeeperTest, ABackgroundSavedOnAnotherDesktopWaitsForItAndDoesNotStopThisOne) {
    Fake plasma = on("plasma");
    ASSERT_EQ(keeper->show(plasma, "ours.png"), Shown::shown);
    start(); // killed; the next session runs Xfce
    Fake xfce = on("xfce");
    ASSERT_EQ(keeper->show(xfce, "ours.png"), Shown::shown);
    ASSERT_TRUE(keeper->restore({"xfce"}));
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
    EXPECT_EQ(desktops["plasma"].restores, 0) << "not tried where it is not running";
    EXPECT_TRUE(keeper->holds());
    start(); // back on Plasma
    ASSERT_TRUE(keeper->restore({"plasma"}));
    EXPECT_EQ(desktops["plasma"].current, "plasma-user.jpg");
    EXPECT_FALSE(keeper->holds());
}

TEST_F(KeeperTest, DamagedRecordsAreDroppedWithoutBlockingAnyDesktop) {
    struct Case {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        {"not JSON", "{not json"},
        {"a list of numbers", "[1,2,3]"},
        {"no text saved", R"([{"desktop":"xfce","saved":5}])"},
        {"a desktop we do not know", R"([{"desktop":"amiga","saved":"x"}])"},
    };
    for (const Case& c : cases) {
        keepRaw(c.text);
        start();
        told.clear();
        Fake xfce = on("xfce");
        EXPECT_EQ(keeper->show(xfce, "ours.png"), Shown::shown) << c.name;
        EXPECT_TRUE(keeper->restore({"xfce"})) << c.name;
        EXPECT_EQ(desktops["xfce"].current, "user.jpg") << c.name;
        EXPECT_FALSE(keeper->holds()) << c.name;
        EXPECT_FALSE(told.isEmpty()) << c.name << ": dropped without a word";
    }
    // Kept in the form of before (one object), it still goes back.
    desktops["xfce"].current = "ours-left.png";
    keepRaw(R"({"desktop":"xfce","saved":"user.jpg"})");
    start();
    ASSERT_TRUE(keeper->restore({"xfce"}));
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
}

TEST(DurableFile, WrittenReadBackAndRemoved) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a/b/kept.json");
    EXPECT_EQ(writeDurably(path, "one"), "");
    EXPECT_EQ(readWhole(path), "one");
    EXPECT_EQ(writeDurably(path, "two"), "");
    EXPECT_EQ(readWhole(path), "two");
    EXPECT_FALSE(QFile::exists(path + ".new"));
    EXPECT_EQ(writeDurably(path, ""), "");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(writeDurably(path, ""), "") << "removing what is not there";
}

TEST(DurableFile, AFullDiskIsAFailureInWordsAndTheOldFileStays) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.json");
    ASSERT_EQ(writeDurably(path, "old"), "");
    // A file-size limit stands for a full disk: the write fails part way.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const QByteArray said = writeDurably(path, QByteArray(100000, 'x')).toUtf8();
        (void)!::write(pipeFds[1], said.constData(), size_t(said.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray said;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) said.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(said.contains("cannot write")) << said.toStdString();
    EXPECT_TRUE(said.contains("File too large")) << said.toStdString();
    EXPECT_EQ(readWhole(path), "old");
    EXPECT_FALSE(QFile::exists(path + ".new"));
}

TEST(DesktopKind, ByProgramThenWindowClassThenSession) {
    struct Case {
        const char* process;
        QStringList arguments;
        const char* wmClass;
        const char* session;
        const char* kind;
    };
    const Case cases[] = {
        {"xfdesktop", {}, "xfdesktop.Xfdesktop", "", "xfce"},
        {"caja", {"caja", "--force-desktop"}, "desktop_window.Caja", "", "mate"},
        {"nemo-desktop", {}, "nemo-desktop.Nemo-desktop", "X-Cinnamon", "cinnamon"},
        {"pcmanfm-qt", {"pcmanfm-qt", "--desktop", "--profile=lxqt"}, "pcmanfm-qt.pcmanfm-qt", "LXQt", "lxqt"},
        {"plasmashell", {}, "plasmashell.plasmashell", "KDE", "plasma"},
        {"gjs", {"gjs", "/usr/share/gnome-shell/extensions/ding@rastersoft.com/ding.js"}, "gjs.Gjs", "GNOME", "gnome"},
        // A wrapper's name: the window class still tells.
        {"python3", {}, "xfdesktop.Xfdesktop", "", "xfce"},
        // A program we cannot set the background of: the session does not make it one.
        {"pcmanfm", {}, "pcmanfm.Pcmanfm", "XFCE", ""},
        {"gjs", {"gjs", "other.js"}, "gjs.Gjs", "GNOME", ""},
        // No program to tell (no _NET_WM_PID): the session's desktop, first known of the list.
        {"", {}, "", "ubuntu:GNOME", "gnome"},
        {"", {}, "", "X-Generic:MATE", "mate"},
        {"", {}, "", "", ""},
    };
    for (const Case& c : cases) {
        DesktopWindow w;
        w.process = c.process;
        w.arguments = c.arguments;
        w.wmClass = c.wmClass;
        EXPECT_EQ(desktopKind(w, c.session), c.kind) << c.process << " " << c.wmClass << " " << c.session;
    }
}

TEST(JsString, NoTextLeavesTheLiteral) {
    EXPECT_EQ(jsString("/home/a/b c.png"), "\"/home/a/b c.png\"");
    EXPECT_EQ(jsString("a\"b"), "\"a\\u0022b\"");
    EXPECT_EQ(jsString("a\\b"), "\"a\\u005cb\"");
    EXPECT_EQ(jsString("x'\n\u2028</script>"), "\"x\\u0027\\u000a\\u2028\\u003c/script\\u003e\"");
    EXPECT_EQ(jsString("сніг"), "\"\\u0441\\u043d\\u0456\\u0433\"");
}

TEST(PcmanfmSettings, TheFileItReadsForAProfile) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString user = root.path() + "/user", etc = root.path() + "/etc/xdg",
                  share = root.path() + "/share";
    auto make = [](const QString& dir) { ASSERT_TRUE(QDir().mkpath(dir)); };
    const QStringList dirs{etc, share};
    EXPECT_EQ(pcmanfmSettingsFile("lxqt", user, dirs), "")
        << "nothing anywhere: its built-in defaults";
    make(share + "/pcmanfm-qt/lxqt");
    EXPECT_EQ(pcmanfmSettingsFile("lxqt", user, dirs), share + "/pcmanfm-qt/lxqt/settings.conf");
    EXPECT_EQ(pcmanfmSettingsFile("lxqt", user, {etc}), "")
        << "the shipped profile only where the session names its folder";
    make(etc + "/pcmanfm-qt/lxqt");
    EXPECT_EQ(pcmanfmSettingsFile("lxqt", user, dirs), etc + "/pcmanfm-qt/lxqt/settings.conf")
        << "the first folder wins";
    EXPECT_EQ(pcmanfmSettingsFile("default", user, dirs), "") << "another profile";
    make(user + "/pcmanfm-qt/lxqt");
    EXPECT_EQ(pcmanfmSettingsFile("lxqt", user, dirs), user + "/pcmanfm-qt/lxqt/settings.conf")
        << "the user's folder, even before it holds a file";
}

TEST(PcmanfmSettings, ModesInTheWordsOfItsCall) {
    EXPECT_EQ(pcmanfmCallMode("none"), "color");
    for (const char* same : {"stretch", "fit", "center", "tile", "zoom"})
        EXPECT_EQ(pcmanfmCallMode(same), same);
    EXPECT_EQ(pcmanfmCallMode(""), "");
    EXPECT_EQ(pcmanfmCallMode("Stretch"), "");
    EXPECT_EQ(pcmanfmCallMode("color"), "") << "not a word of its file";
}

} // namespace
