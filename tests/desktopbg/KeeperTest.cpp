// Keeping and putting back the user's desktop background, over a fake desktop and the
// real settings file (a new Settings over the same file stands for the next start).
#include "desktopbg/BackgroundKeeper.h"
#include "desktopbg/DesktopWindow.h"
#include "desktopbg/JsString.h"
#include "desktopbg/PcmanfmSettings.h"
#include "settings/Settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace snihoviia;

namespace {

// One desktop's background as its setting holds it; what a test makes fail fails.
struct FakeDesktop {
    QString current;
    bool readFails = false, setFails = false, restoreFails = false;
    int reads = 0, sets = 0;
    std::function<void()> onSet; // runs inside set(), before the desktop changes
};

class Fake : public DesktopBackground {
public:
    Fake(QString kind, FakeDesktop& d) : kind_(std::move(kind)), d_(d) {}
    QString kind() const override { return kind_; }
    std::optional<QString> read() override {
        ++d_.reads;
        if (d_.readFails) return std::nullopt;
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
    bool restore(const QString& saved) override {
        if (d_.restoreFails) return false;
        d_.current = saved;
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
        start();
    }
    // A run of the program: its settings read from the file, a keeper over them.
    void start() {
        keeper.reset();
        settings = std::make_unique<Settings>(dir.filePath("snihoviia.ini"));
        keeper = std::make_unique<BackgroundKeeper>(
            BackgroundKeeper::Store{[this] { return settings->savedDesktopBackground(); },
                                    [this](const QString& v) { settings->setSavedDesktopBackground(v); }},
            [this](const QString& kind) -> std::unique_ptr<DesktopBackground> {
                if (!desktops.count(kind)) return nullptr;
                return std::make_unique<Fake>(kind, desktops[kind]);
            });
    }
    Fake on(const QString& kind) { return Fake(kind, desktops[kind]); }

    QTemporaryDir dir;
    std::map<QString, FakeDesktop> desktops;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<BackgroundKeeper> keeper;
};

TEST_F(KeeperTest, ShowsOursAndPutsTheUsersBackOnceSwitchedOff) {
    Fake xfce = on("xfce");
    ASSERT_TRUE(keeper->show(xfce, "ours-1.png"));
    EXPECT_EQ(desktops["xfce"].current, "ours-1.png");
    EXPECT_TRUE(keeper->holds());
    // Another photo: the desktop now shows ours, which must not become "the user's".
    ASSERT_TRUE(keeper->show(xfce, "ours-2.png"));
    EXPECT_EQ(desktops["xfce"].reads, 1);
    EXPECT_EQ(desktops["xfce"].current, "ours-2.png");
    ASSERT_TRUE(keeper->restore());
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
    EXPECT_FALSE(keeper->holds());
    // Switched off again: nothing left to put back, nothing written.
    desktops["xfce"].current = "changed-by-user.jpg";
    EXPECT_TRUE(keeper->restore());
    EXPECT_EQ(desktops["xfce"].current, "changed-by-user.jpg");
}

TEST_F(KeeperTest, ARunThatEndsWithoutPuttingBackLeavesItForTheNextStart) {
    Fake xfce = on("xfce");
    // The saved background is in the file before the desktop is touched at all.
    desktops["xfce"].onSet = [this] {
        Settings fromFile(dir.filePath("snihoviia.ini"));
        EXPECT_FALSE(fromFile.savedDesktopBackground().isEmpty());
    };
    ASSERT_TRUE(keeper->show(xfce, "ours.png"));
    desktops["xfce"].onSet = nullptr;

    start(); // killed (kill -9): nothing ran on the way out
    EXPECT_TRUE(keeper->holds());
    // The next start shows a photo again: what the desktop shows now is ours, not the user's.
    Fake again = on("xfce");
    ASSERT_TRUE(keeper->show(again, "ours-next.png"));
    EXPECT_EQ(desktops["xfce"].reads, 1);

    start(); // killed again; this start chooses no wallpaper
    ASSERT_TRUE(keeper->restore());
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
    start();
    EXPECT_FALSE(keeper->holds());
}

TEST_F(KeeperTest, NothingIsChangedWhenTheUsersBackgroundCannotBeRead) {
    desktops["xfce"].readFails = true;
    Fake xfce = on("xfce");
    EXPECT_FALSE(keeper->show(xfce, "ours.png"));
    EXPECT_EQ(desktops["xfce"].sets, 0);
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
    EXPECT_FALSE(keeper->holds());
}

TEST_F(KeeperTest, ARefusedPictureIsUndone) {
    desktops["xfce"].setFails = true;
    Fake xfce = on("xfce");
    EXPECT_FALSE(keeper->show(xfce, "ours.png"));
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
    EXPECT_FALSE(keeper->holds());
}

TEST_F(KeeperTest, ABackgroundThatCannotBePutBackNowStaysSavedForALaterTry) {
    Fake xfce = on("xfce");
    ASSERT_TRUE(keeper->show(xfce, "ours.png"));
    desktops["xfce"].restoreFails = true;
    EXPECT_FALSE(keeper->restore());
    EXPECT_TRUE(keeper->holds());
    start();
    desktops["xfce"].restoreFails = false;
    ASSERT_TRUE(keeper->restore());
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
}

TEST_F(KeeperTest, ABackgroundLeftOnAnotherDesktopGoesBackBeforeThisOneIsTouched) {
    Fake xfce = on("xfce");
    ASSERT_TRUE(keeper->show(xfce, "ours.png"));
    start(); // the next session runs MATE
    Fake mate = on("mate");
    desktops["xfce"].restoreFails = true;
    EXPECT_FALSE(keeper->show(mate, "ours.png")); // one saved background at a time
    EXPECT_EQ(desktops["mate"].current, "mate-user.jpg");
    desktops["xfce"].restoreFails = false;
    ASSERT_TRUE(keeper->show(mate, "ours.png"));
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
    ASSERT_TRUE(keeper->restore());
    EXPECT_EQ(desktops["mate"].current, "mate-user.jpg");
}

TEST_F(KeeperTest, AnUnreadableRecordIsDroppedWithoutTouchingAnyDesktop) {
    settings->setSavedDesktopBackground("{not json");
    start();
    EXPECT_TRUE(keeper->holds());
    EXPECT_TRUE(keeper->restore());
    EXPECT_FALSE(keeper->holds());
    EXPECT_EQ(desktops["xfce"].current, "user.jpg");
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
