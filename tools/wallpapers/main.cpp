// Paints the shipped wallpaper collection.
//
//   snihoviia-wallpapers OUTPUT_FOLDER [--size WxH] [--only FILE] [--preview FOLDER]  (--help)
//
// Writes every scene as a JPEG (3840 × 2160 unless --size says otherwise) into the
// output folder; --preview also writes a quarter-size PNG of each to look at. The same
// build always paints the same pictures.
#include "Scenes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QImageWriter>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace {

// Converts to plain RGB first, as JPEG holds no alpha. Returns false when the file cannot be
// written.
bool writeJpeg(const QImage& img, const QString& path) {
    QImageWriter w(path, "jpeg");
    w.setQuality(90);
    w.setOptimizedWrite(true);
    return w.write(img.convertToFormat(QImage::Format_RGB888));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("snihoviia-wallpapers"));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Paints the shipped wallpaper collection."));
    cli.addHelpOption();
    cli.addPositionalArgument(QStringLiteral("output"), QStringLiteral("the folder that receives the JPEG files"));
    const QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("picture size (default 3840x2160)"),
                                     QStringLiteral("WxH"), QStringLiteral("3840x2160"));
    const QCommandLineOption onlyOpt(QStringLiteral("only"), QStringLiteral("paint only this file (with or without .jpg)"),
                                     QStringLiteral("file"));
    const QCommandLineOption previewOpt(QStringLiteral("preview"),
                                        QStringLiteral("also write a quarter-size PNG of each into this folder"),
                                        QStringLiteral("folder"));
    cli.addOptions({sizeOpt, onlyOpt, previewOpt});
    // Handles --help and unknown options itself by ending the program, so the code below sees only
    // options that parsed.
    cli.process(app);

    static const QRegularExpression sizeForm(QStringLiteral("^(\\d+)x(\\d+)$"));
    const auto size = sizeForm.match(cli.value(sizeOpt));
    // Without a match the captures are empty and give 0, as do numbers too large for an int, so
    // both fail the range check below. showHelp ends the program with code 2 and does not return.
    const int w = size.captured(1).toInt(), h = size.captured(2).toInt();
    if (cli.positionalArguments().size() != 1 || !size.hasMatch() || w < 16 || h < 16 || w > 16384 || h > 16384)
        cli.showHelp(2);
    const QString out = cli.positionalArguments().first();
    const QString only = cli.value(onlyOpt), preview = cli.value(previewOpt);
    // Creates missing parent folders too and accepts a folder that already exists.
    QDir().mkpath(out);
    if (!preview.isEmpty()) QDir().mkpath(preview);

    for (const art::Scene& s : art::scenes()) {
        const QString file = QString::fromLatin1(s.file);
        // The name may be given in full or up to its first dot: both "aurora" and "aurora.jpg"
        // pick the same scene.
        if (!only.isEmpty() && file != only && file.section(u'.', 0, 0) != only) continue;
        // Each scene starts on a fresh canvas, so nothing carries over and --only gives the same
        // picture as a full run.
        art::Canvas c(w, h);
        s.paint(c);
        const QString path = QDir(out).filePath(file);
        // The first failure ends the run with code 1; pictures written before it stay in the
        // folder.
        if (!writeJpeg(c.image, path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        if (!preview.isEmpty()) {
            const QString png = QDir(preview).filePath(file.section(u'.', 0, 0) + ".png");
            // A quarter of each side; the minimum size of 16 still leaves 4 pixels.
            c.image.scaled(w / 4, h / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(png);
        }
        std::printf("%s\n", qPrintable(path));
        // Flushed after each picture so that progress shows at once even when the output goes to a
        // pipe.
        std::fflush(stdout);
    }
    return 0;
}
