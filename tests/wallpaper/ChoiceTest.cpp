/*
 * Checks how a wallpaper choice is stored, resolved and applied to windows, and how the resource
 * folder is found. Applying is tested with fake windows that write to one shared log, so the tests
 * compare the order and number of calls as plain text. The choice tests store values in a Settings
 * object and pass them on to WallpaperStore to see what they resolve to. The folder tests change
 * an environment variable of the whole process, so its state matters between them.
 */
#include "wallpaper/ResourceFolder.h"
#include "wallpaper/WallpaperChoice.h"
#include "wallpaper/WallpaperStore.h"

#include "settings/Settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace snihoviia;

namespace {

// Stands in for a wallpaper window: remembers what it was asked to do, in one shared log.
struct FakeWindow {
    int screen;
    // Borrowed from the fixture, which has to outlive the window.
    std::vector<std::string>* log;
    // Left open to the tests, which change it to make one window differ from the others.
    std::optional<QUrl> shown;
    std::optional<QUrl> current() const { return shown; }
    // `u` must hold a URL, as its file name goes into the log: a.jpg on screen 0 is noted as "show
    // 0 a.jpg".
    void show(const std::optional<QUrl>& u) {
        shown = u;
        log->push_back("show " + std::to_string(screen) + " " + u->fileName().toStdString());
    }
    void close() { log->push_back("close " + std::to_string(screen)); }
};

class Wallpapers : public ::testing::Test {
  protected:
    // Declared before the windows, so it is destroyed after them and their pointers to it stay
    // valid.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<FakeWindow>> windows;
    std::vector<int> screens{0, 1};
    // The factory logs "make" before building the window, which lets a test see when windows are
    // created relative to when they are asked to show something.
    void apply(const std::optional<QUrl>& u) {
        applyWallpaper(windows, u, screens, [this](int s) {
            log.push_back("make " + std::to_string(s));
            return std::make_unique<FakeWindow>(FakeWindow{s, &log, std::nullopt});
        });
    }
};

// The fake windows use only the URL and its file name, so neither file has to exist.
const QUrl a = QUrl::fromLocalFile("/photos/a.jpg");
const QUrl b = QUrl::fromLocalFile("/photos/b.jpg");

// Sets an environment variable for one scope and restores it after.
class ScopedEnv {
  public:
    // The old state is read in the initialiser list, before the body overwrites it. Only the
    // pointer to the name is kept, so the name must outlive this object.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        // A variable that was unset must be removed again; putting back the empty `old_` would
        // leave it set but empty.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

TEST_F(Wallpapers, FirstPhotoMakesOneWindowPerScreenInScreenOrder) {
    apply(a);
    // Every window is made before the first one shows anything.
    EXPECT_EQ(log, (std::vector<std::string>{"make 0", "make 1", "show 0 a.jpg", "show 1 a.jpg"}));
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1]->screen, 1);
}

TEST_F(Wallpapers, SamePhotoAgainRestartsNothingAndAnotherReusesTheWindows) {
    apply(a);
    log.clear();
    apply(a);
    EXPECT_TRUE(log.empty());
    apply(b);
    EXPECT_EQ(log, (std::vector<std::string>{"show 0 b.jpg", "show 1 b.jpg"}));
}

TEST_F(Wallpapers, OnlyWindowsNotShowingThePhotoAreAsked) {
    apply(a);
    // Changes one window behind applyWallpaper's back, so a check of the first or last window
    // alone wouldn't do: each window's own picture has to be compared.
    windows[0]->shown = b;
    log.clear();
    apply(a);
    EXPECT_EQ(log, (std::vector<std::string>{"show 0 a.jpg"}));
}

TEST_F(Wallpapers, NoLocationClosesEveryWindowInOrderOnce) {
    apply(a);
    log.clear();
    apply(std::nullopt);
    EXPECT_EQ(log, (std::vector<std::string>{"close 0", "close 1"}));
    EXPECT_TRUE(windows.empty());
    log.clear();
    // With the windows already gone, a second call must find nothing to close.
    apply(std::nullopt);
    EXPECT_TRUE(log.empty());
}

TEST(WallpaperChoice, MenuItemStoresOnlyText) {
    Settings s;
    s.setWallpaper("photo:a.jpg");
    // An invalid variant and a number are both refused and leave the stored choice alone. An empty
    // string is text, so it is accepted and clears the choice.
    EXPECT_FALSE(pickWallpaper(s, QVariant()));
    EXPECT_FALSE(pickWallpaper(s, QVariant(3)));
    EXPECT_EQ(s.wallpaper(), "photo:a.jpg");
    EXPECT_TRUE(pickWallpaper(s, QVariant(QString())));
    EXPECT_EQ(s.wallpaper(), "");
    EXPECT_TRUE(pickWallpaper(s, QVariant(QStringLiteral("photo:b.jpg"))));
    EXPECT_EQ(s.wallpaper(), "photo:b.jpg");
}

TEST(WallpaperChoice, OwnPhotoResolvesUntilItsFileIsDeleted) {
    QTemporaryDir dir;
    const QString own = dir.filePath("own.png");
    QFile f(own);
    // Opening for writing creates an empty file; resolving "custom" needs the file to exist, not
    // to hold an image.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Settings s;
    s.setCustomWallpaper("/old/path.png");
    storeOwnPhoto(s, own);
    EXPECT_EQ(s.wallpaper(), "custom");
    EXPECT_EQ(s.customWallpaper(), own);
    EXPECT_EQ(WallpaperStore::url(s.wallpaper(), s.customWallpaper(), {}),
              QUrl::fromLocalFile(own));
    // Another choice keeps the path; deleting the file makes "custom" resolve to nothing.
    pickWallpaper(s, QVariant(QString()));
    EXPECT_EQ(s.customWallpaper(), own);
    storeOwnPhoto(s, own);
    QFile::remove(own);
    EXPECT_EQ(WallpaperStore::url(s.wallpaper(), s.customWallpaper(), {}), std::nullopt);
    // Losing the file changes what the choice resolves to, not the stored choice itself.
    EXPECT_EQ(s.wallpaper(), "custom");
}

TEST(WallpaperChoice, CreditsHaveOneLinePerPhotoWithoutTrailingBreak) {
    const std::vector<Photo> photos{{"photo:a", "A", "X", "L", "s1", {}},
                                    {"photo:b", "B", "Y", "M", "s2", {}}};
    // Each line is title, author and license; `source` is left out. The break stands between
    // lines, so a single photo gives none and no photos give an empty text.
    EXPECT_EQ(creditsText(photos), "A: X, L\nB: Y, M");
    EXPECT_EQ(creditsText({photos[0]}), "A: X, L");
    EXPECT_EQ(creditsText({}), "");
}

TEST(ResourceFolder, OverrideIsUsedWhenItIsAFolder) {
    QTemporaryDir dir;
    {
        // Lives in its own block so that the variable is restored before the next override is set.
        ScopedEnv env(resourceFolderVariable, dir.path().toLocal8Bit());
        EXPECT_EQ(resourceFolder(), QDir(dir.path()).absolutePath());
        EXPECT_EQ(creditsLocation(),
                  QUrl::fromLocalFile(dir.path() + "/Wallpapers/CREDITS.txt")); // need not exist
    }
    {
        // An override that names no folder gives no folder at all, with no fallback to the source
        // tree, and loadPhotos accepts that result as it is.
        ScopedEnv env(resourceFolderVariable, dir.filePath("missing").toLocal8Bit());
        EXPECT_EQ(resourceFolder(), std::nullopt);
        EXPECT_EQ(creditsLocation(), std::nullopt);
        EXPECT_TRUE(WallpaperStore::loadPhotos(resourceFolder()).empty());
    }
}

TEST(ResourceFolder, BuildRunsUseTheSourceTree) {
    // Cleared first, since an override inherited from the environment would be used in place of
    // the source tree.
    qunsetenv(resourceFolderVariable);
    EXPECT_EQ(resourceFolder(), QDir(QStringLiteral(SOURCE_RESOURCES)).absolutePath());
}
