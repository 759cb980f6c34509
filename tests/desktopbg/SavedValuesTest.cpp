// What of a saved desktop background may go back into the desktop's settings: only the
// keys we write, each of its own type and range, never a picture of ours; and only where
// the desktop still shows ours.
#include "desktopbg/GSettingsKeys.h"
#include "desktopbg/OurPictures.h"
#include "desktopbg/PlasmaSaved.h"
#include "desktopbg/XfceSaved.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace snihoviia;

namespace {

// Both workspaces sit on one monitor. The tests append "/last-image" and "/image-style" to these
// prefixes, so a picture and its style pair up by the path before the last slash.
const QString ws0 = "/backdrop/screen0/monitorVirtual1/workspace0";
const QString ws1 = "/backdrop/screen0/monitorVirtual1/workspace1";

// Gives each test a data folder of its own and the path of a picture that counts as ours. No file
// is created at that path, so the checks here work on the path's text alone.
class SavedValues : public ::testing::Test {
protected:
    // XDG_DATA_HOME has to be set before ourPictureFolder() is asked, so that our folder lies
    // inside the temporary one and not in the real data folder of whoever runs the tests.
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        ours = ourPictureFolder() + "/background-0123456789abcdef.png";
    }
    QTemporaryDir data;
    QString ours;
};

// decode() judges entry by entry: a foreign property costs one rejection while the good picture
// next to it is still taken. Text that is no JSON object yields nothing and counts as one
// rejection.
TEST_F(SavedValues, XfceTakesOnlyItsPropertiesOfTheirOwnTypeAndRange) {
    struct Case {
        const char* name;
        QString text;
        // An entry holding std::nullopt means "reset this property", which differs from a missing
        // entry, meaning "leave it alone".
        xfce::Saved expected;
        int rejected;
    };
    const QString img = ws0 + "/last-image", style = ws0 + "/image-style";
    // The value's tag names its type, "s" for a string and "i" for a whole number, and exactly one
    // tag is allowed. A picture of ours becomes a reset without counting as rejected, since it is
    // well formed but not the user's.
    const Case cases[] = {
        {"picture and style", R"({")" + img + R"(":{"s":"/home/u/a.jpg"},")" + style + R"(":{"i":3}})",
         {{img, QVariant("/home/u/a.jpg")}, {style, QVariant(3)}}, 0},
        {"absent before: reset", R"({")" + img + R"(":null,")" + style + R"(":null})",
         {{img, std::nullopt}, {style, std::nullopt}}, 0},
        {"not an object", "[1,2,3]", {}, 1},
        {"not JSON", "{x", {}, 1},
        {"a foreign property", R"({"/general/injected":{"s":"x"},")" + img + R"(":{"s":"/a.jpg"}})",
         {{img, QVariant("/a.jpg")}}, 1},
        {"a property beside ours", R"({")" + ws0 + R"(/color1":{"i":1}})", {}, 1},
        {"style as a string", R"({")" + style + R"(":{"s":"five"}})", {}, 1},
        {"style out of range", R"({")" + style + R"(":{"i":99}})", {}, 1},
        {"style not whole", R"({")" + style + R"(":{"i":2.5}})", {}, 1},
        {"picture as a number", R"({")" + img + R"(":{"i":4}})", {}, 1},
        {"picture with a second value", R"({")" + img + R"(":{"s":"/a.jpg","i":1}})", {}, 1},
        {"a picture of ours is not the user's", R"({")" + img + R"(":{"s":")" + ours + R"("}})",
         {{img, std::nullopt}}, 0},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, because decode() appends to it and the counts would
        // otherwise add up.
        QStringList rejected;
        EXPECT_EQ(xfce::decode(c.text, &rejected), c.expected) << c.name;
        EXPECT_EQ(rejected.size(), c.rejected) << c.name << ": " << rejected.join("; ").toStdString();
    }
}

// The picture decides for its whole workspace. On workspace 0 ours shows, so style 5 goes back to
// 3 along with the picture; on workspace 1 the user's /c.jpg shows, so style 4 stays as well.
TEST_F(SavedValues, XfcePutsBackOnlyWhereOursStillShows) {
    const QString img0 = ws0 + "/last-image", style0 = ws0 + "/image-style";
    const QString img1 = ws1 + "/last-image", style1 = ws1 + "/image-style";
    const xfce::Saved kept{{img0, QVariant("/a.jpg")}, {style0, QVariant(3)}, {img1, QVariant("/b.jpg")},
                           {style1, std::nullopt}};
    // Workspace 1: the user chose c.jpg since.
    const QVariantMap now{{img0, ours}, {style0, 5}, {img1, "/c.jpg"}, {style1, 4}};
    EXPECT_EQ(xfce::toRestore(kept, now), (xfce::Saved{{img0, QVariant("/a.jpg")}, {style0, QVariant(3)}}));
    // keep() works out what to store next: kept values where ours shows, current ones elsewhere.
    // Workspace 1 therefore moves from /b.jpg and a reset style to /c.jpg and 4.
    EXPECT_EQ(xfce::keep(kept, now), (xfce::Saved{{img0, QVariant("/a.jpg")}, {style0, QVariant(3)},
                                                  {img1, QVariant("/c.jpg")}, {style1, QVariant(4)}}));
    // Nothing valid kept where ours shows: the desktop's default comes back, not a missing file.
    EXPECT_EQ(xfce::toRestore({}, now), (xfce::Saved{{img0, std::nullopt}, {style0, std::nullopt}}));
    // Read with nothing kept: ours is not the user's.
    EXPECT_EQ(xfce::own(now), (xfce::Saved{{img0, std::nullopt}, {style0, std::nullopt}, {img1, QVariant("/c.jpg")},
                                            {style1, QVariant(4)}}));
}

// Entries are keyed by the desktop's id. A bad plugin or image drops that desktop altogether,
// while a picture of ours, here as a file URL, keeps the desktop and its plugin and loses just the
// image.
TEST_F(SavedValues, PlasmaTakesDesktopsWithAPluginOnly) {
    struct Case {
        const char* name;
        QString text;
        plasma::Saved expected;
        int rejected;
    };
    const Case cases[] = {
        {"two desktops", R"([{"id":1,"plugin":"org.kde.image","image":"file:///a.jpg"},{"id":2,"plugin":"org.kde.color"}])",
         {{1, {"org.kde.image", "file:///a.jpg"}}, {2, {"org.kde.color", std::nullopt}}}, 0},
        {"not a list", R"({"id":1})", {}, 1},
        {"a plugin that is code", R"([{"id":1,"plugin":"x\"; evil(); \""}])", {}, 1},
        {"no id", R"([{"plugin":"org.kde.image"}])", {}, 1},
        {"an image that is not text", R"([{"id":1,"plugin":"org.kde.image","image":[1]}])", {}, 1},
        {"a picture of ours", R"([{"id":3,"plugin":"org.kde.image","image":"file://)" + ours + R"("}])",
         {{3, {"org.kde.image", std::nullopt}}}, 0},
    };
    for (const Case& c : cases) {
        QStringList rejected;
        EXPECT_EQ(plasma::decode(c.text, &rejected), c.expected) << c.name;
        EXPECT_EQ(rejected.size(), c.rejected) << c.name << ": " << rejected.join("; ").toStdString();
    }
    const plasma::Saved kept{{1, {"org.kde.image", "file:///a.jpg"}}, {2, {"org.kde.color", std::nullopt}}};
    // Read with parse(), not decode(): decode() blanks a picture of ours, and toRestore() has to
    // see where ours shows.
    const plasma::Saved now = plasma::parse(
        R"([{"id":1,"plugin":"org.kde.image","image":"file://)" + ours + R"("},{"id":2,"plugin":"org.kde.image","image":"file:///mine.jpg"}])",
        nullptr);
    // Desktop 2 had a plain colour kept but now shows the user's mine.jpg, so it is left out.
    EXPECT_EQ(plasma::toRestore(kept, now), (plasma::Saved{{1, {"org.kde.image", "file:///a.jpg"}}}));
}

TEST_F(SavedValues, GSettingsValuesOfTheKeysTypeAndRangeOnly) {
    const char* schema = "org.mate.background";
    // The keys valid() may let through. Others are rejected even if the schema has them, as the
    // draw-background case shows.
    const std::vector<const char*> keys{"picture-filename", "picture-options"};
    // Probes for the schema first: an empty object must give nothing and a good 'zoom' must give
    // something. Without the schema no value can be checked, so the test is skipped.
    if (!GSettingsKeys::valid(schema, keys, "{}", nullptr).empty() ||
        GSettingsKeys::valid(schema, keys, R"({"picture-options":"'zoom'"})", nullptr).empty())
        GTEST_SKIP() << schema << " is not installed";
    struct Case {
        const char* name;
        QString text;
        std::map<QString, std::optional<QString>> expected;
        int rejected;
    };
    // Values are GVariant text inside a JSON string, so a string carries its own single quotes:
    // "'zoom'". "5" reads as a number and fails the key's type, while a bare 5 is not text at all.
    const Case cases[] = {
        {"both", R"({"picture-filename":"'/a b.jpg'","picture-options":"'stretched'"})",
         {{"picture-filename", "'/a b.jpg'"}, {"picture-options", "'stretched'"}}, 0},
        {"a default: reset", R"({"picture-filename":null})", {{"picture-filename", std::nullopt}}, 0},
        {"outside the key's choices", R"({"picture-options":"'nonsense'"})", {}, 1},
        {"not of the key's type", R"({"picture-filename":"5"})", {}, 1},
        {"not a value's text", R"({"picture-filename":5})", {}, 1},
        {"a key of the schema we do not write", R"({"draw-background":"false"})", {}, 1},
        {"not a key at all", R"({"nonsense":"'x'"})", {}, 1},
        {"not an object", "[1,2,3]", {}, 1},
        {"a picture of ours", R"({"picture-filename":"')" + ours + R"('"})", {{"picture-filename", std::nullopt}}, 0},
    };
    for (const Case& c : cases) {
        QStringList rejected;
        EXPECT_EQ(GSettingsKeys::valid(schema, keys, c.text, &rejected), c.expected) << c.name;
        EXPECT_EQ(rejected.size(), c.rejected) << c.name << ": " << rejected.join("; ").toStdString();
    }
}

// Folder and file name must both match. The path with ".." starts with our folder's text yet leads
// out of it, so comparing prefixes would not be enough.
TEST_F(SavedValues, OurPicturesByPathOrUrl) {
    EXPECT_TRUE(isOurPicture(ours));
    EXPECT_TRUE(isOurPicture("file://" + ours));
    EXPECT_FALSE(isOurPicture(ourPictureFolder() + "/other.png"));
    EXPECT_FALSE(isOurPicture(ourPictureFolder() + "/../background-1.png"));
    EXPECT_FALSE(isOurPicture("/home/u/background-1.png"));
    EXPECT_FALSE(isOurPicture(""));
}

} // namespace
