/*
 * Checks that WallpaperStore turns a manifest in a resource folder into photos, and a stored
 * choice into the URL of a picture. Two tables drive most of it: a manifest row is written to a
 * temporary folder, loaded from there and compared by photo id, while a choice row builds its
 * photo list in memory and asks for one URL. Single tests cover what the tables leave out: the
 * members of one photo, a folder that isn't there, a custom picture deleted between two calls, and
 * the shortening of ids.
 */
#include "wallpaper/WallpaperStore.h"

#include "TestImages.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace snihoviia;
using testimages::writeFile;

namespace {

// A resource folder with a Wallpapers sub-folder holding the given manifest and files.
class ResourceFixture {
  public:
    // The sub-folder is made first because the manifest and images are written inside it. A null
    // manifest writes no file, while an empty but non-null one, such as "", writes a file of zero
    // bytes; the NoManifest and EmptyFile rows depend on that difference.
    ResourceFixture(const QByteArray& manifest, const QStringList& files) {
        QDir(dir.path()).mkpath(QStringLiteral("Wallpapers"));
        if (!manifest.isNull()) writeFile(wallpapers() + "/wallpapers.json", manifest);
        for (const QString& f : files)
            writeFile(wallpapers() + u'/' + f, "image");
    }
    QString root() const { return dir.path(); }
    QString wallpapers() const { return dir.filePath(QStringLiteral("Wallpapers")); }
    // Built from the path alone, so it also gives the expected URL for a file that was never
    // written.
    QUrl url(const QString& file) const { return QUrl::fromLocalFile(wallpapers() + u'/' + file); }

  private:
    // Deletes the folder when the fixture goes out of scope, so paths and URLs taken from it point
    // at real files only until then.
    QTemporaryDir dir;
};

// Nothing is escaped, so `file` must not hold quotes or backslashes. `extra` lands just before the
// closing brace and has to bring its own leading comma. entry("a.jpg") gives
// {"file":"a.jpg","title":"T a.jpg","author":"A","license":"MIT","source":"S"}.
QByteArray entry(const char* file, const char* extra = "") {
    return QByteArray("{\"file\":\"") + file + "\",\"title\":\"T " + file +
           "\",\"author\":\"A\",\"license\":\"MIT\",\"source\":\"S\"" + extra + "}";
}

// Keeps order and duplicates, so comparing the result also checks both of these.
QStringList ids(const std::vector<Photo>& photos) {
    QStringList out;
    for (const Photo& p : photos)
        out << p.id;
    return out;
}

struct ManifestCase {
    // Becomes the end of the test's name, so it must be unique in its table and made of letters,
    // digits or underscores.
    const char* name;
    QByteArray manifest; // a null array: no manifest file at all
    QStringList files;   // image files present
    // Photo ids in the order expected; an empty list means that nothing is loaded.
    QStringList expected;
};

// Two kinds of trouble are told apart. An entry whose image is missing is dropped alone: without
// b.jpg, a and c remain. An entry of the wrong shape empties the whole list: in MemberMissing both
// images exist and a.jpg is well formed, yet no photo is expected.
const ManifestCase manifestCases[] = {
    {"SecondImageMissing",
     "[" + entry("a.jpg") + "," + entry("b.jpg") + "," + entry("c.jpg") + "]",
     {"a.jpg", "c.jpg"},
     {"photo:a.jpg", "photo:c.jpg"}},
    {"MemberMissing",
     "[" + entry("a.jpg") + R"(,{"file":"b.jpg","title":"T","author":"A","license":"L"}])",
     {"a.jpg", "b.jpg"},
     {}},
    {"NonStringValue",
     "[" + entry("a.jpg") +
         R"(,{"file":"b.jpg","title":7,"author":"A","license":"L","source":"S"}])",
     {"a.jpg", "b.jpg"},
     {}},
    {"NullValue",
     R"([{"file":"a.jpg","title":null,"author":"A","license":"L","source":"S"}])",
     {"a.jpg"},
     {}},
    {"KeysAreCaseSensitive",
     R"([{"File":"a.jpg","title":"T","author":"A","license":"L","source":"S"}])",
     {"a.jpg"},
     {}},
    {"ExtraMembersIgnored",
     "[" + entry("a.jpg", R"(,"year":2024,"tags":["x"])") + "]",
     {"a.jpg"},
     {"photo:a.jpg"}},
    {"ElementNotAnObject", "[" + entry("a.jpg") + ",\"b.jpg\"]", {"a.jpg"}, {}},
    {"NotAnArray", entry("a.jpg"), {"a.jpg"}, {}},
    {"MalformedJson", "[" + entry("a.jpg") + ",", {"a.jpg"}, {}},
    {"EmptyFile", "", {"a.jpg"}, {}},
    {"NoManifest", QByteArray(), {"a.jpg"}, {}},
    {"EmptyArray", "[]", {"a.jpg"}, {}},
    {"DuplicatesKept",
     "[" + entry("a.jpg") + "," + entry("a.jpg") + "]",
     {"a.jpg"},
     {"photo:a.jpg", "photo:a.jpg"}},
    {"FolderIsNotAFile",
     "[" + entry("sub") + "," + entry("a.jpg") + "]",
     {"a.jpg"},
     {"photo:a.jpg"}},
    {"ManifestOrderKept",
     "[" + entry("c.jpg") + "," + entry("a.jpg") + "," + entry("b.jpg") + "]",
     {"a.jpg", "b.jpg", "c.jpg"},
     {"photo:c.jpg", "photo:a.jpg", "photo:b.jpg"}},
};

class Manifest : public ::testing::TestWithParam<ManifestCase> {};

} // namespace

TEST_P(Manifest, GivesThePhotosWhoseFilesArePresent) {
    const ManifestCase& c = GetParam();
    ResourceFixture res(c.manifest, c.files);
    // Present for every row, but needed by FolderIsNotAFile: without it the "sub" entry would be
    // dropped for being absent, and the row would say nothing about folders.
    QDir(res.wallpapers()).mkdir(QStringLiteral("sub"));
    EXPECT_EQ(ids(WallpaperStore::loadPhotos(res.root())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Manifest, ::testing::ValuesIn(manifestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Catalogue, PhotoCarriesEveryMemberAndItsFile) {
    // The members come in another order than Photo's fields, with a nested extra one and Cyrillic
    // text, so the match has to be by name and the text has to survive as UTF-8.
    ResourceFixture res(R"([{"source":"tools/x","license":"MIT","author":"Я","title":"Село",
                             "file":"village.jpg","extra":{"a":1}}])",
                        {"village.jpg"});
    const auto photos = WallpaperStore::loadPhotos(res.root());
    // Stops the test here if the count is wrong, since the next check indexes the first element.
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0], (Photo{"photo:village.jpg", QStringLiteral("Село"), QStringLiteral("Я"),
                                "MIT", "tools/x", res.url("village.jpg")}));
}

TEST(Catalogue, NoResourceFolderGivesNoPhotos) {
    // Covers both ways of having no folder: none known at all, and a path with nothing behind it.
    EXPECT_TRUE(WallpaperStore::loadPhotos(std::nullopt).empty());
    EXPECT_TRUE(WallpaperStore::loadPhotos(QStringLiteral("/nonexistent/snihoviia")).empty());
}

namespace {

struct ChoiceCase {
    const char* name;
    QString choice;
    QString custom; // relative to the fixture's folder unless empty
    // Names for the in-memory list only; the test doesn't create these files.
    std::vector<const char*> photoFiles;
    std::optional<QString> expected; // a file in the Wallpapers folder, "custom:<name>", or none
};

// An id is tried whole first, then without its last extension. "photo:a.tar.gz" shortens to
// "photo:a.tar", which fits a.tar.xz but not a.jpg. An exact match wins even when a shortened one
// is listed earlier, and between shortened matches the first listed wins. The word "custom" gets
// no such tolerance: "custom.jpg" resolves to nothing.
const ChoiceCase choiceCases[] = {
    {"CustomExisting", "custom", "own.png", {"a.jpg"}, "custom:own.png"},
    {"CustomMissing", "custom", "gone.png", {"a.jpg"}, std::nullopt},
    {"CustomEmptyPath", "custom", "", {"a.jpg"}, std::nullopt},
    {"CustomIsAFolder", "custom", "Wallpapers", {"a.jpg"}, std::nullopt},
    {"EmptyChoice", "", "own.png", {"a.jpg"}, std::nullopt},
    {"ExactId", "photo:b.jpg", "", {"a.jpg", "b.jpg"}, "b.jpg"},
    {"UnknownId", "photo:z.jpg", "", {"a.jpg", "b.jpg"}, std::nullopt},
    {"NotAPhotoId", "a.jpg", "", {"a.jpg"}, std::nullopt},
    {"ReplacedByOtherFormat", "photo:b.jpg", "", {"a.jpg", "b.png"}, "b.png"},
    {"StoredWithoutExtension", "photo:b", "", {"a.jpg", "b.heic"}, "b.heic"},
    {"ExactWinsWhenListedLater", "photo:a.jpg", "", {"a.png", "a.jpg"}, "a.jpg"},
    {"ExactWinsWhenListedFirst", "photo:a.jpg", "", {"a.jpg", "a.png"}, "a.jpg"},
    {"FirstShortenedMatchWins", "photo:a.gif", "", {"a.png", "a.webp"}, "a.png"},
    {"OnlyLastExtensionDropped", "photo:a.tar.gz", "", {"a.jpg", "a.tar.xz"}, "a.tar.xz"},
    {"CustomIsNotTolerant", "custom.jpg", "own.png", {"a.jpg"}, std::nullopt},
};

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

} // namespace

TEST_P(Choice, ResolvesToItsFile) {
    const ChoiceCase& c = GetParam();
    ResourceFixture res("[]", {});
    writeFile(res.root() + "/own.png", "image");
    std::vector<Photo> photos;
    for (const char* f : c.photoFiles)
        photos.push_back(Photo{QStringLiteral("photo:") + f, f, "A", "L", "S", res.url(f)});
    // An empty entry has to stay an empty path; joined to the root it would name the fixture's
    // folder instead and test a different case.
    const QString custom = c.custom.isEmpty() ? QString() : res.root() + u'/' + c.custom;

    std::optional<QUrl> want;
    // The prefix is seven characters long, so mid(7) turns "custom:own.png" into "own.png", looked
    // up in the root and not in Wallpapers.
    if (c.expected && c.expected->startsWith("custom:"))
        want = QUrl::fromLocalFile(res.root() + u'/' + c.expected->mid(7));
    else if (c.expected)
        want = res.url(*c.expected);
    EXPECT_EQ(WallpaperStore::url(c.choice, custom, photos), want);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Choice, ::testing::ValuesIn(choiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Catalogue, CustomPictureStopsShowingOnceDeleted) {
    ResourceFixture res("[]", {});
    const QString own = res.root() + "/own.jpg";
    writeFile(own, "image");
    EXPECT_EQ(WallpaperStore::url("custom", own, {}), QUrl::fromLocalFile(own));
    // Both calls get the same arguments, so the different answer can only come from looking at the
    // disk again.
    QFile::remove(own);
    EXPECT_EQ(WallpaperStore::url("custom", own, {}), std::nullopt);
}

// A dot counts only after the last slash: "photo:dir.d/file" stays whole, because its dot belongs
// to the folder.
TEST(Catalogue, WithoutExtensionDropsOnlyTheLastComponentsExtension) {
    EXPECT_EQ(WallpaperStore::withoutExtension("photo:a.b.jpg"), "photo:a.b");
    EXPECT_EQ(WallpaperStore::withoutExtension("photo:dir.d/file"), "photo:dir.d/file");
    EXPECT_EQ(WallpaperStore::withoutExtension("photo:dir/file.png"), "photo:dir/file");
    EXPECT_EQ(WallpaperStore::withoutExtension("photo:plain"), "photo:plain");
}
