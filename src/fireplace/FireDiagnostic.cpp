/*
 * Runs the synthesizer's self test from a command line and prints its one-line report, passing on
 * the path after the flag, if there is one, as the file for the sound.
 */
#include "FireDiagnostic.h"

#include "Fireplace.h"

#include <QFile>

#include <cstdio>

namespace snihoviia {

std::optional<QString> fireTestPath(const QStringList& args) {
    const auto at = args.indexOf(QStringLiteral("--fire-test"));
    if (at < 0 || at + 1 >= args.size()) return std::nullopt;
    const QString& next = args.at(at + 1);
    if (next.startsWith(QStringLiteral("--"))) return std::nullopt;
    return next;
}

int runFireTest(const QStringList& args) {
    std::optional<std::string> path;
    // encodeName gives the path in the bytes the file system expects.
    if (const auto p = fireTestPath(args)) path = QFile::encodeName(*p).toStdString();
    const std::string line = Fireplace::selfTest(20, path);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace snihoviia
