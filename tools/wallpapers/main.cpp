// Paints the shipped wallpaper collection.
//
//   snihoviia-wallpapers OUTPUT_FOLDER [--size WxH] [--only FILE] [--preview FOLDER]
//
// Writes every scene as a JPEG (3840 × 2160 unless --size says otherwise) into the
// output folder; --preview also writes a quarter-size PNG of each to look at. The same
// build always paints the same pictures.
#include "Scenes.h"

#include <QDir>
#include <QImageWriter>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

bool writeJpeg(const QImage& img, const QString& path) {
    QImageWriter w(path, "jpeg");
    w.setQuality(90);
    w.setOptimizedWrite(true);
    return w.write(img.convertToFormat(QImage::Format_RGB888));
}

int usage() {
    std::fprintf(stderr, "usage: snihoviia-wallpapers OUTPUT_FOLDER [--size WxH] [--only FILE] "
                         "[--preview FOLDER]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const QString out = QString::fromLocal8Bit(argv[1]);
    int w = 3840, h = 2160;
    QString only, preview;
    for (int i = 2; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--size") && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 16 || h < 16) return usage();
        } else if (!std::strcmp(argv[i], "--only") && hasValue) {
            only = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--preview") && hasValue) {
            preview = QString::fromLocal8Bit(argv[++i]);
        } else {
            return usage();
        }
    }
    QDir().mkpath(out);
    if (!preview.isEmpty()) QDir().mkpath(preview);

    for (const art::Scene& s : art::scenes()) {
        const QString file = QString::fromLatin1(s.file);
        if (!only.isEmpty() && file != only && file.section(u'.', 0, 0) != only) continue;
        art::Canvas c(w, h);
        s.paint(c);
        const QString path = QDir(out).filePath(file);
        if (!writeJpeg(c.image, path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        if (!preview.isEmpty()) {
            const QString png = QDir(preview).filePath(file.section(u'.', 0, 0) + ".png");
            c.image.scaled(w / 4, h / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(png);
        }
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
    }
    return 0;
}
