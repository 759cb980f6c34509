// The tools' command lines: --help, a small run, and refusal of what they cannot do.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the built tools as child processes and judges them by exit status, output and the files
// they leave. run() waits for the program and folds the outcome into a Ran, whose status stays -1
// for a failed start, a timeout or a crash, so a comparison with 0 fails on each of them.
struct Ran {
    int status = -1;
    QString out;
};

Ran run(const QString& program, const QStringList& args) {
    QProcess p;
    // Usage and error texts land in out whichever stream the tool writes them to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {};
    // After a crash exitCode() means nothing, so -1 takes its place.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

TEST(Tools, HelpNamesEveryOption) {
    const struct {
        const char* tool;
        QStringList options;
    } cases[] = {
        {WALLPAPERS_TOOL, {"--size", "--only", "--preview"}},
        {RECORD_TOOL, {"--fps", "--seconds", "--width"}},
        {ICONS_TOOL, {"--name"}},
    };
    for (const auto& c : cases) {
        const Ran r = run(c.tool, {"--help"});
        EXPECT_EQ(r.status, 0) << c.tool;
        EXPECT_TRUE(r.out.startsWith("Usage: ")) << r.out.toStdString();
        for (const QString& o : c.options) EXPECT_TRUE(r.out.contains(o)) << c.tool << " " << o.toStdString();
    }
}

TEST(Tools, WallpapersPaintsOneSceneAtTheAskedSize) {
    QTemporaryDir dir;
    const Ran r = run(WALLPAPERS_TOOL, {dir.filePath("out"), "--size", "96x54", "--only", "village",
                                        "--preview", dir.filePath("preview")});
    ASSERT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files), QStringList{"village.jpg"});
    EXPECT_EQ(QImage(dir.filePath("out/village.jpg")).size(), QSize(96, 54));
    // The preview is a quarter of the size, cut down to whole pixels: 96 / 4 = 24 and 54 / 4 =
    // 13.5, so 13.
    EXPECT_EQ(QImage(dir.filePath("preview/village.png")).size(), QSize(24, 13));
    // A size it cannot paint, a missing folder, a switch it does not know.
    for (const QStringList& bad : {QStringList{dir.filePath("x"), "--size", "8x8"},
                                   QStringList{dir.filePath("x"), "--size", "wide"}, QStringList{},
                                   QStringList{dir.filePath("x"), "--colour"}})
        EXPECT_NE(run(WALLPAPERS_TOOL, bad).status, 0) << bad.join(' ').toStdString();
    // A refusal has to come before the output folder is made.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
}

} // namespace
