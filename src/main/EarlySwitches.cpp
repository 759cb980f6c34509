/*
 * Looks through the arguments for a switch that does its work and ends the program, and gives its
 * exit status, or nothing when the program should start as usual. The switches are tried in a
 * fixed order, whatever their order on the command line. Help and version are looked up through
 * hasSwitch, which passes over an argument that is really the path of the switch before it.
 */
#include "EarlySwitches.h"

#include "fireplace/FireDiagnostic.h"
#include "garland/GarlandDiagnostic.h"

#include <cstdio>

namespace snihoviia {

namespace {

// Whether args[i] is the path of a switch that takes the next argument unchanged;
// only the first occurrence of such a switch takes one.
bool isPathArgument(const QStringList& args, qsizetype i) {
    // In "--snapshot --help" the word "--help" is a file name: it stands at 2 and the first
    // "--snapshot" at 1. After a second "--snapshot" it counts as a switch again, which agrees
    // with valueAfter in DebugOptions.cpp.
    for (const auto* sw : {"--garland-test", "--snapshot"})
        if (i > 0 && args.indexOf(QLatin1String(sw)) == i - 1) return true;
    return false;
}

bool hasSwitch(const QStringList& args, std::initializer_list<const char*> names) {
    // Starts at 1, as args[0] is the program's own name.
    for (qsizetype i = 1; i < args.size(); ++i)
        for (const char* n : names)
            if (args[i] == QLatin1String(n) && !isPathArgument(args, i)) return true;
    return false;
}

// Gives 0 so that a caller can return it directly as the exit status.
int print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

QString helpText() {
    return QStringLiteral(
        "Usage: snihoviia [OPTION]...\n"
        "Сніговія: snow, garlands and a fireplace on the desktop, run from the tray menu.\n"
        "\n"
        "Diagnostic options:\n"
        "      --fire-test [WAV]   render the fire loop, print its statistics, exit\n"
        "      --garland-test PNG  write the garland test sheet, time 3 garlands, exit\n"
        "      --prefill           fill every screen's ledges with snow 2 s after start\n"
        "      --debug             print the screens, then each screen's state every 2 s\n"
        "      --snapshot PNG      save the first screen's scene as a picture after 7 s\n"
        "  -h, --help              show this help and exit\n"
        "      --version           show the version and exit\n"
        "\n"
        "Other arguments are ignored. Settings: ~/.config/snihoviia/snihoviia.ini\n");
}

std::optional<int> runEarlySwitches(const QStringList& args) {
    if (args.contains(QStringLiteral("--fire-test"))) return runFireTest(args);
    // The sheet's path is required; taken as it stands, even when it begins with "--".
    const auto at = args.indexOf(QStringLiteral("--garland-test"));
    // With no argument after it the switch is passed over, and the later ones still get their
    // turn.
    if (at >= 0 && at + 1 < args.size()) return runGarlandTest(args[at + 1]);
    if (hasSwitch(args, {"--help", "-h"})) return print(helpText());
    if (hasSwitch(args, {"--version"}))
        return print(QStringLiteral("snihoviia " SNIHOVIIA_VERSION "\n"));
    return std::nullopt;
}

} // namespace snihoviia
