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
    QString err;
};

// Leaves the exit code to the caller, since the refusal tests expect 2. A run longer than 120
// seconds is recorded as a failure here, but the caller still gets a result.
SimRun sim(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(SIM_BINARY), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    // The file is closed when f goes out of scope, so a simulator started afterwards reads the
    // whole text.
    return f.fileName();
}

} // namespace

TEST(Simulator, SettingsFromTheCommandLineShapeTheScene) {
    struct Case {
        const char* name;
        QStringList sets;
        int flakes;
    };
    // The count follows the rate: 456 flakes at the default 55, and 456 * 100 / 55, about 829, at
    // 100. No seed is passed, so these numbers hold only while a default run repeats itself.
    const Case cases[] = {
        {"defaults on 1920x1080", {}, 456},
        {"rate 100", {"--set", "rate=100"}, 829},
        {"snow off", {"--set", "enabled=false"}, 0},
    };
    for (const auto& c : cases) {
        const SimRun r = sim(QStringList{"--frames", "120", "--summary"} + c.sets);
        ASSERT_EQ(r.exitCode, 0) << c.name;
        // The spaces on both sides make the number match whole: flakes=45 would not pass for
        // flakes=456.
        EXPECT_TRUE(r.out.contains(QStringLiteral(" flakes=%1 ").arg(c.flakes))) << c.name << r.out.toStdString();
    }
}

TEST(Simulator, WindowScriptDebugLinesAndPicture) {
    QTemporaryDir dir;
    const QString png = dir.filePath("scene.png");
    // 1500 frames with a line every 500 give three reports. The size in them stays 960x540, while
    // the picture has twice as many pixels each way.
    const SimRun r = sim({"--windows", SCRIPTS_DIR "/moving-window.json", "--scale", "2",
                       "--width", "960", "--height", "540", "--frames", "1500",
                       "--debug-every", "500", "--fill-at", "20", "--out", png});
    ASSERT_EQ(r.exitCode, 0);
    const QRegularExpression line(
        "^frames=\\d+ pileDraws=\\d+ windowReads=\\d+ idlePauses=\\d+ busyBecause=snow on "
        "size=960x540 flakes=\\d+ ledges=\\d+ windows=4 garlands=\\d+ driftOnWindows=\\d+\\.\\d "
        "driftAtBottom=\\d+\\.\\d driftOnDocks=\\d+\\.\\d$");
    // Trimming removes the final newline, which would otherwise split off an empty fifth entry.
    const QStringList lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString(); // three reports, then the path
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(line.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_EQ(lines[3], png);
    const QImage img(png);
    EXPECT_EQ(img.size(), QSize(1920, 1080)) << "drawn at the pixel scale";
}

TEST(Simulator, FramesMeansThatManyFrames) {
    // Demo windows with garlands: drawings may still be in flight after the last frame.
    for (int n : {0, 1, 7, 45}) {
        const SimRun r = sim({"--frames", QString::number(n), "--demo-windows", "--set",
                              "garlands=true", "--summary"});
        ASSERT_EQ(r.exitCode, 0) << n;
        // The space after the number stops 1 from matching 15. A run of zero frames must still
        // print its summary.
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("frames=%1 ").arg(n))) << r.out.toStdString();
    }
}

TEST(Simulator, HelpListsEverySwitch) {
    const SimRun r = sim({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    // The check runs one way: a switch new to the program has to be added here to be covered.
    for (const char* name : {"--width", "--height", "--scale", "--top-inset", "--fps", "--frames",
                             "--seed", "--set", "--windows", "--demo-windows", "--debug-every",
                             "--fill-at", "--shake-at", "--summary", "--out", "--help"})
        EXPECT_TRUE(r.out.contains(QLatin1String(name))) << name;
}

TEST(Simulator, BadInputIsRefused) {
    QTemporaryDir dir;
    const QString junk = writeFile(dir, "junk.json", "{ not json");
    // Each list must be refused by itself. A width of 20000 at scale 2 asks for 40000 pixels,
    // above the 32767 that 20000 alone keeps within, and the height 32768 is one past that limit.
    for (const QStringList& args : {QStringList{"--windows", junk},
                                    QStringList{"--windows", dir.filePath("missing.json")},
                                    QStringList{"--set", "rate=lots"}, QStringList{"--set", "nosuch=1"},
                                    QStringList{"--set", "rate"}, QStringList{"--frames"},
                                    QStringList{"--frames", "-1"}, QStringList{"--frames", "1e3"},
                                    QStringList{"--width", "-5"}, QStringList{"--width", "nan"},
                                    QStringList{"--width", "1e9"}, QStringList{"--height", "32768"},
                                    QStringList{"--width", "20000", "--scale", "2"},
                                    QStringList{"--scale", "9"}, QStringList{"--fps", "0"},
                                    QStringList{"--seed", "-1"}, QStringList{"--fill-at", "inf"},
                                    QStringList{"--bogus"}, QStringList{"stray"}}) {
        const SimRun r = sim(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("snihoviia-sim: ")) << r.err.toStdString();
    }
    EXPECT_EQ(sim({"--width", "32767", "--height", "11", "--frames", "1"}).exitCode, 0)
        << "the largest X11 screen is allowed";
}

TEST(Simulator, ScriptMistakesNameTheirPlace) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray json;
        const char* said;
    };
    // The first text lacks a colon on its third line; the expected message stops before the column
    // number and leaves it open. 1e20 is whole but beyond a 64-bit integer, about 9.2e18, and is
    // refused with the same wording.
    const Case cases[] = {
        {"syntax", "{\n  \"windows\": [\n    {\"id\" 3}\n  ]\n}", "bad.json: line 3, column "},
        {"huge pid", R"({"windows": [{"id": 3}], "changes": [{"at": 1, "windows": [{"id": 3, "pid": 1e20}]}]})",
         "bad.json: changes[0].windows[0]: \"pid\" 1e+20 is not a whole number"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file. Its name must match the expected messages, which
        // begin with bad.json.
        const SimRun r = sim({"--windows", writeFile(dir, "bad.json", c.json), "--frames", "1"});
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << c.name << ": " << r.err.toStdString();
    }
}
