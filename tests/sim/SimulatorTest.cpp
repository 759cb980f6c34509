// The simulator as its users run it: a process with switches, a line and a picture.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct SimRun {
    int exitCode = -1;
    QString out;
};

SimRun sim(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(SIM_BINARY), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

} // namespace

TEST(Simulator, SettingsFromTheCommandLineShapeTheScene) {
    struct Case {
        const char* name;
        QStringList sets;
        int flakes;
    };
    const Case cases[] = {
        {"defaults on 1920x1080", {}, 456},
        {"rate 100", {"--set", "rate=100"}, 829},
        {"snow off", {"--set", "enabled=false"}, 0},
    };
    for (const auto& c : cases) {
        const SimRun r = sim(QStringList{"--frames", "120", "--summary"} + c.sets);
        ASSERT_EQ(r.exitCode, 0) << c.name;
        EXPECT_TRUE(r.out.contains(QStringLiteral(" flakes=%1 ").arg(c.flakes))) << c.name << r.out.toStdString();
    }
}

TEST(Simulator, WindowScriptDebugLinesAndPicture) {
    QTemporaryDir dir;
    const QString png = dir.filePath("scene.png");
    const SimRun r = sim({"--windows", SCRIPTS_DIR "/moving-window.json", "--scale", "2",
                       "--width", "960", "--height", "540", "--frames", "1500",
                       "--debug-every", "500", "--fill-at", "20", "--out", png});
    ASSERT_EQ(r.exitCode, 0);
    const QRegularExpression line(
        "^frames=\\d+ pileDraws=\\d+ windowReads=\\d+ idlePauses=\\d+ busyBecause=snow on "
        "size=960x540 flakes=\\d+ ledges=\\d+ windows=4 garlands=\\d+ driftOnWindows=\\d+\\.\\d "
        "driftAtBottom=\\d+\\.\\d$");
    const QStringList lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString(); // three reports, then the path
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(line.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_EQ(lines[3], png);
    const QImage img(png);
    EXPECT_EQ(img.size(), QSize(1920, 1080)) << "drawn at the pixel scale";
}

TEST(Simulator, BadInputIsRefused) {
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.json"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{ not json");
    junk.close();
    for (const QStringList& args : {QStringList{"--windows", junk.fileName()},
                                    QStringList{"--windows", dir.filePath("missing.json")},
                                    QStringList{"--set", "rate=lots"}, QStringList{"--set", "nosuch=1"},
                                    QStringList{"--frames"}, QStringList{"--width", "-5"},
                                    QStringList{"--bogus"}}) {
        EXPECT_EQ(sim(args).exitCode, 2) << args.join(' ').toStdString();
    }
}
