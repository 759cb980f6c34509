// The self-test switches run before anything else and need no display.
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
};

// Runs the program to its end, up to 60 s, and returns its exit code and standard output; error
// output is not kept. Both display variables are removed, so a run that needs a display fails even
// on a developer's desktop.
ProgramRun runProgram(const QStringList& args) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PROGRAM), args);
    // An EXPECT, because gtest's ASSERT works only in functions returning void. After a timeout
    // the caller still gets a result, and QProcess kills the program when `p` goes out of scope.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

} // namespace

TEST(EarlySwitches, FireTestPrintsItsLineAndWritesTheWav) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("fire.wav");
    // The garland switch stands first on purpose: the order of the tests is the program's own, not
    // that of the arguments.
    const auto r = runProgram({"--garland-test", dir.filePath("g.png"), "--fire-test", wav});
    EXPECT_EQ(r.exitCode, 0);
    const QRegularExpression line("^fire: 20 s generated in \\d+ ms, rms=.* bad=0\\n$");
    EXPECT_TRUE(line.match(r.out).hasMatch()) << r.out.toStdString();
    // 20 s at 44100 Hz, two channels of two bytes each, make 3528000 bytes; the WAV header adds
    // 44.
    EXPECT_EQ(QFileInfo(wav).size(), 3528044);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("g.png"))) << "the fire test comes first";
}

TEST(EarlySwitches, FireTestPathIsNotASwitch) {
    const auto r = runProgram({"--fire-test", "--debug"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("fire: 20 s generated in "));
}

TEST(EarlySwitches, GarlandTestWritesTheSheet) {
    QTemporaryDir dir;
    const QString png = dir.filePath("sheet.png");
    const auto r = runProgram({"--garland-test", png});
    EXPECT_EQ(r.exitCode, 0);
    // Trimmed first, or the last line break would add an empty fifth line.
    const QStringList lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], "garland sheet: saved");
    const char* names[] = {"lights", "fir", "both"};
    for (int i = 0; i < 3; ++i) {
        const QRegularExpression re(QStringLiteral("^draw %1 for a 1440 pt window: \\d+ ms$").arg(names[i]));
        EXPECT_TRUE(re.match(lines[i + 1]).hasMatch()) << lines[i + 1].toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(png));
    const auto failed = runProgram({"--garland-test", dir.filePath("no/such/folder/sheet.png")});
    // A sheet that cannot be written is reported in the output only; the exit code stays 0.
    EXPECT_EQ(failed.exitCode, 0);
    EXPECT_TRUE(failed.out.startsWith("garland sheet: failed\n"));
}

TEST(EarlySwitches, LastGarlandSwitchStartsTheProgramNormally) {
    // Normally means: it looks for its display, which this test does not give it.
    const auto r = runProgram({"--garland-test"});
    EXPECT_EQ(r.exitCode, 1);
    // No output means that neither a self test nor the help ran.
    EXPECT_TRUE(r.out.isEmpty());
}

TEST(EarlySwitches, HelpListsEverySwitchOnOneLineAndExits) {
    for (const char* sw : {"--help", "-h"}) {
        // Help works from the middle of the arguments, and the unknown switch after it is no
        // error.
        const auto r = runProgram({"--debug", sw, "--no-such-switch"});
        EXPECT_EQ(r.exitCode, 0) << sw;
        EXPECT_TRUE(r.out.startsWith("Usage: snihoviia [OPTION]...\n")) << r.out.toStdString();
        for (const char* name : {"--fire-test", "--garland-test", "--prefill", "--debug", "--snapshot",
                                 "--help", "--version"}) {
            // A dot does not match a line break, so each switch needs its description on its own
            // line. Only an optional "-h, " may stand between the indent and the name.
            const QRegularExpression line(QStringLiteral("\\n {2,}(-h, )?%1 .*\\w").arg(name));
            EXPECT_TRUE(line.match(r.out).hasMatch()) << name;
        }
        for (const QString& l : r.out.split('\n')) EXPECT_LE(l.size(), 80) << l.toStdString();
    }
}

TEST(EarlySwitches, VersionPrintsTheVersion) {
    const auto r = runProgram({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // Two or three numbers, such as 1.2 or 1.2.3.
    EXPECT_TRUE(QRegularExpression("^snihoviia \\d+\\.\\d+(\\.\\d+)?\\n$").match(r.out).hasMatch())
        << r.out.toStdString();
}

// Unlike --garland-test, --fire-test also runs as the last argument, without a path.
TEST(EarlySwitches, SelfTestsAndPathsComeBeforeHelp) {
    // The self test runs first; a path after --snapshot or --garland-test is a path,
    // not a switch, so the program starts normally (and finds no display here).
    EXPECT_TRUE(runProgram({"--help", "--fire-test"}).out.startsWith("fire: "));
    for (const QStringList& args : {QStringList{"--snapshot", "--help"}, QStringList{"--snapshot", "--version"}}) {
        const auto r = runProgram(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}
