// Prepares one file for one target size and prints the result's size or "none".
#include "wallpaper/WallpaperStore.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const auto s =
        snihoviia::WallpaperStore::surface(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])),
                                           QSizeF(std::atof(argv[2]), std::atof(argv[3])));
    if (s)
        std::printf("%dx%d\n", s->width(), s->height());
    else
        std::printf("none\n");
    return 0;
}
