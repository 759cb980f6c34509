#include "wallpaper/ResourceFolder.h"
#include "wallpaper/WallpaperStore.h"

#include "Scenes.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace snihoviia;

// The shipped collection, as the program finds it when run from the build.
TEST(Collection, EveryShippedPhotoIsListedAndCanBePrepared) {
    qunsetenv(resourceFolderVariable);
    const auto photos = WallpaperStore::loadPhotos(resourceFolder());
    ASSERT_EQ(photos.size(), art::scenes().size());
    EXPECT_EQ(WallpaperStore::photos(), photos);
    for (size_t i = 0; i < photos.size(); ++i) {
        const Photo& p = photos[i];
        EXPECT_EQ(p.id, QStringLiteral("photo:") + art::scenes()[i].file);
        EXPECT_FALSE(p.title.isEmpty());
        EXPECT_EQ(p.license, "MIT");
        EXPECT_TRUE(p.source.startsWith("tools/wallpapers")) << p.source.toStdString();
        EXPECT_LT(QFileInfo(p.url.toLocalFile()).size(), 3 << 20) << p.id.toStdString();
        const auto s = WallpaperStore::surface(p.url, {1920, 1080});
        ASSERT_TRUE(s) << p.id.toStdString();
        EXPECT_EQ(s->size(), QSize(1920, 1080));
    }
    EXPECT_TRUE(QFileInfo(QStringLiteral(SOURCE_RESOURCES "/Wallpapers/CREDITS.txt")).isFile());
}

namespace {

// Mean and spread of the luminance, to tell a picture from a flat fill.
std::pair<double, double> lumaStats(const QImage& img) {
    double sum = 0, sq = 0;
    const int n = img.width() * img.height();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const double l = qGray(img.pixel(x, y));
            sum += l;
            sq += l * l;
        }
    const double mean = sum / n;
    return {mean, std::sqrt(sq / n - mean * mean)};
}

} // namespace

// Painted small, each scene comes out the same twice and is a picture, not a fill.
TEST(Collection, ScenesArePaintedTheSameEveryTime) {
    for (const art::Scene& s : art::scenes()) {
        art::Canvas a(384, 216), b(384, 216);
        s.paint(a);
        s.paint(b);
        EXPECT_EQ(a.image, b.image) << s.file;
        const auto [mean, spread] = lumaStats(a.image);
        EXPECT_GT(mean, 15) << s.file;
        EXPECT_LT(mean, 220) << s.file;
        EXPECT_GT(spread, 12) << s.file;
    }
}
