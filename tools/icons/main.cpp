// Draws the program's icon into a hicolor theme folder, from the tray's own crystal:
//   OUTPUT/hicolor/<n>x<n>/apps/<name>.png for each of the sizes menus ask for, and
//   OUTPUT/hicolor/scalable/apps/<name>.svg.
#include "CrystalSvg.h"

#include "tray/StatusIcon.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// A missing folder that cannot be made shows up as a failed open. The flush matters because
// write() may only fill a buffer, so a full disk could otherwise go unreported.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.flush();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("snihoviia-icons"));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Draws Сніговія's icon into a hicolor icon theme folder."));
    cli.addHelpOption();
    cli.addPositionalArgument(QStringLiteral("output"), QStringLiteral("the folder that receives hicolor/"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("the icon's name (default: %1)").arg(QStringLiteral(SNIHOVIIA_APP_ID)),
                                  QStringLiteral("id"), QStringLiteral(SNIHOVIIA_APP_ID));
    cli.addOption(name);
    cli.process(app);
    // showHelp() ends the process with status 2, so first() below has exactly one argument to
    // return.
    if (cli.positionalArguments().size() != 1) cli.showHelp(2);

    const QDir theme(QDir(cli.positionalArguments().first()).filePath(QStringLiteral("hicolor")));
    const QString file = cli.value(name);
    // Both %1 marks take the size and %2 the name, so 48 gives 48x48/apps/<name>.png. The first
    // failure stops the run with status 1 and leaves the sizes already written in place.
    for (int px : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path = theme.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(px).arg(file));
        const QImage img = snihoviia::statusImage(true, px);
        // QImage::save() does not create folders, so each size's folder has to exist before it is
        // called.
        QDir().mkpath(QFileInfo(path).path());
        if (img.isNull() || !img.save(path, "PNG")) {
            std::fprintf(stderr, "snihoviia-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString svg = theme.filePath(QStringLiteral("scalable/apps/%1.svg").arg(file));
    // The SVG comes last, so it is written only when every bitmap was saved.
    if (!writeFile(svg, snihoviia::crystalSvg())) {
        std::fprintf(stderr, "snihoviia-icons: cannot write %s\n", qPrintable(svg));
        return 1;
    }
    return 0;
}
