#include "garland/FirTile.h"
#include "garland/GarlandArt.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

using namespace snihoviia;

// Every test uses scales no other test asks for, so the process-wide cache starts empty
// for them whichever tests ran before in the same process.

TEST(TileCache, OneTilePerScaleKey) {
    const int before = firTileRenders();
    const QImage a = *cachedFirTile(1.23);
    const QImage b = *cachedFirTile(1.24);
    EXPECT_EQ(firTileRenders(), before + 2);
    // 1.234 and 1.226 round to the key of 1.23: served from the cache.
    EXPECT_EQ(cachedFirTile(1.234)->constBits(), a.constBits());
    EXPECT_EQ(cachedFirTile(1.226)->constBits(), a.constBits());
    EXPECT_EQ(cachedFirTile(1.24)->constBits(), b.constBits());
    EXPECT_EQ(firTileRenders(), before + 2);
}

TEST(TileCache, GarlandsReuseTheCachedTile) {
    const int before = firTileRenders();
    const std::vector<GarlandArt::Run> run{{0, 300}};
    const QImage first = *GarlandArt::image(300, run, 1, true, true, 1.17);
    EXPECT_EQ(firTileRenders(), before + 1);
    EXPECT_EQ(*GarlandArt::image(300, run, 1, false, true, 1.17),
              *GarlandArt::image(300, run, 2, false, true, 1.17));
    EXPECT_EQ(*GarlandArt::image(300, run, 1, true, true, 1.17), first);
    EXPECT_EQ(firTileRenders(), before + 1);
    // Lights alone need no tile.
    GarlandArt::image(300, run, 1, true, false, 1.18);
    EXPECT_EQ(firTileRenders(), before + 1);
}

TEST(TileCache, TileThatCannotBeMadeIsNotCached) {
    // At 200 pixels per point the garland bitmap is small enough but the tile
    // (18000 × 5520 pixels) is refused, so each call tries again.
    const int before = firTileRenders();
    EXPECT_FALSE(GarlandArt::image(1, {}, 1, false, true, 200));
    EXPECT_FALSE(GarlandArt::image(1, {}, 1, false, true, 200));
    EXPECT_EQ(firTileRenders(), before + 2);
    EXPECT_FALSE(cachedFirTile(200));
}

TEST(TileCache, ConcurrentFirstRequestsRenderOnce) {
    constexpr int threads = 6;
    const int before = firTileRenders();
    std::barrier start(threads);
    std::vector<QImage> tiles(threads);
    std::vector<QImage> garlands(threads);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            start.arrive_and_wait();
            // Half ask for the tile directly, half through a garland at the same scale.
            if (i % 2 == 0)
                tiles[i] = *cachedFirTile(2.71);
            else
                garlands[i] = *GarlandArt::image(200, {{0, 200}}, i, true, true, 2.71);
        });
    for (std::thread& t : pool)
        t.join();
    EXPECT_EQ(firTileRenders(), before + 1);
    for (int i = 2; i < threads; i += 2)
        EXPECT_EQ(tiles[i].constBits(), tiles[0].constBits());
    for (int i = 1; i < threads; i += 2)
        EXPECT_EQ(garlands[i], *GarlandArt::image(200, {{0, 200}}, i, true, true, 2.71));
    EXPECT_EQ(firTileRenders(), before + 1);
}

TEST(TileCache, GarlandsDrawnInParallelMatchSerialOnes) {
    const std::vector<GarlandArt::Run> runs{{0, 250}, {320, 700}};
    std::vector<QImage> serial;
    for (uint32_t seed = 0; seed < 4; ++seed)
        serial.push_back(*GarlandArt::image(700, runs, seed, true, seed % 2 == 0, 2));
    std::vector<QImage> parallel(4);
    std::vector<std::thread> pool;
    for (uint32_t seed = 0; seed < 4; ++seed)
        pool.emplace_back([&, seed] {
            parallel[seed] = *GarlandArt::image(700, runs, seed, true, seed % 2 == 0, 2);
        });
    for (std::thread& t : pool)
        t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parallel[i], serial[i]) << "seed " << i;
}
