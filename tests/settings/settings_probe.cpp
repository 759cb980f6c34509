// Reads (and optionally assigns) settings in a process of its own, so that tests
// see what a later start of the program would see.
// Usage: settings_probe <ini> [field=value | --pause ...]; prints field=value for all
// thirteen. --pause says "paused" and waits for a line on standard input.
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace snihoviia;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    Settings s(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--pause") {
            std::printf("paused\n");
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin)) return 4;
            continue;
        }
        const auto eq = arg.indexOf(u'=');
        if (eq < 0 || !s.assign(arg.left(eq).toStdString(), arg.mid(eq + 1))) return 3;
    }
    QTextStream out(stdout);
    auto b = [](bool v) { return v ? "true" : "false"; };
    out << "enabled=" << b(s.enabled()) << "\n"
        << "rate=" << QString::number(s.rate(), 'g', 17) << "\n"
        << "wind=" << QString::number(s.wind(), 'g', 17) << "\n"
        << "size=" << QString::number(s.size(), 'g', 17) << "\n"
        << "pileWindows=" << b(s.pileWindows()) << "\n"
        << "pileBottom=" << b(s.pileBottom()) << "\n"
        << "garlands=" << b(s.garlands()) << "\n"
        << "fir=" << b(s.fir()) << "\n"
        << "fireplace=" << b(s.fireplace()) << "\n"
        << "fireVolume=" << QString::number(s.fireVolume(), 'g', 17) << "\n"
        << "eco=" << b(s.eco()) << "\n"
        << "wallpaper=" << s.wallpaper() << "\n"
        << "customWallpaper=" << s.customWallpaper() << "\n";
    return 0;
}
