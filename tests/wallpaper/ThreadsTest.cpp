#include "wallpaper/WallpaperStore.h"

#include "TestImages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace snihoviia;

// Preparation runs on the background pool, several at once, while the menu may read the
// photo list for the first time.
TEST(WallpaperThreads, PreparationsAndFirstReadsRunTogether) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.jpg");
    testimages::writeFile(
        path,
        testimages::encode(testimages::bands(800, {{300, 0xFF2040A0}, {300, 0xFFE0E0F0}}), "JPEG"));
    const QUrl u = QUrl::fromLocalFile(path);
    const QSize sizes[] = {{640, 480}, {1366, 768}, {300, 900}, {1920, 1080}};
    std::vector<QSize> got(8);
    std::vector<const std::vector<Photo>*> lists(8);
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&, i] {
            lists[i] = &WallpaperStore::photos();
            if (auto s = WallpaperStore::surface(u, QSizeF(sizes[i % 4]))) got[i] = s->size();
        });
    for (auto& w : workers)
        w.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(got[i], sizes[i % 4]) << i;
        EXPECT_EQ(lists[i], lists[0]); // one list for everyone
    }
}
