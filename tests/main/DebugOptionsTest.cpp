// The switches that act on the running program, on the offscreen screen.
#include "AppFixture.h"

#include "scene/SnowScene.h"

#include <QFile>
#include <QImage>
#include <QScreen>
#include <QRegularExpression>
#include <QTest>

namespace snihoviia::test {
namespace {

class DebugOptionsTest : public AppTest {
protected:
    // Collects what `run` writes to standard output. gtest keeps one capture at a time, so calls
    // must not be nested.
    QString captured(const std::function<void()>& run) {
        ::testing::internal::CaptureStdout();
        run();
        return QString::fromStdString(::testing::internal::GetCapturedStdout());
    }
};

TEST_F(DebugOptionsTest, SnapshotReportsNoTextureAFailedWriteAndWhatItSaved) {
    make();
    // No overlay has been built yet, so there is nothing to take a picture of.
    EXPECT_EQ(captured([&] { app->snapshot(dir.filePath("a.png")); }), "snapshot: no texture\n");
    app->rebuildWindows();
    const QString missing = dir.filePath("no/such/folder/a.png");
    const QString failed = captured([&] { app->snapshot(missing); });
    // The reason's wording is left open. The prefix is 10 characters long, so a size over 12 means
    // that at least three more follow it.
    EXPECT_TRUE(failed.startsWith("snapshot: ") && failed.size() > 12 && !failed.contains("saved"))
        << failed.toStdString();

    const QString path = dir.filePath("--looks-like-a-switch.png");
    const QSize screen = app->overlays()[0]->screen()->geometry().size();
    // The line names the screen's size, not the picture's. The path is filled in last, so a "%1"
    // inside it could not be taken for a placeholder.
    EXPECT_EQ(captured([&] { app->snapshot(path); }),
              QStringLiteral("snapshot: saved %1x%2 -> %3\n").arg(screen.width()).arg(screen.height()).arg(path));
    const QImage png(path);
    // The picture is 1440 wide and keeps the screen's proportions, rounded down: 1920x1080 would
    // give 1440x810.
    EXPECT_EQ(png.size(), QSize(1440, screen.height() * 1440 / screen.width()));
}

TEST_F(DebugOptionsTest, DebugReportsEveryScreenEveryTwoSecondsAndPrefillFillsThePiles) {
    settings.setEnabled(false); // nothing falls, so only the prefill puts snow on the ledges
    const QString out = captured([&] {
        make().start({QStringLiteral("snihoviia"), QStringLiteral("--prefill"), QStringLiteral("--debug")});
        // Long enough for the first two-second report, with 300 ms to spare.
        QTest::qWait(2300);
    });
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // The launch line and one report; an assertion, because both are indexed below.
    ASSERT_GE(lines.size(), 2) << out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("launch: screens=1"));
    static const QRegularExpression report(
        "^screen 0: frames=\\d+ .* paused=(true|false) fps=30$");
    EXPECT_TRUE(report.match(lines[1]).hasMatch()) << lines[1].toStdString();
    double snow = 0;
    for (const Surface* s : app->overlays()[0]->scene()->surfaces)
        for (double h : s->h) snow += h;
    EXPECT_GT(snow, 0) << "filled after 2 s";
}

TEST_F(DebugOptionsTest, SnapshotWithoutItsPathIsIgnored) {
    // "--snapshot" last: nothing is saved and nothing said. The same switch with a path
    // beside it, due at the same moment, shows when that moment has passed.
    const QString path = dir.filePath("later.png");
    const QString out = captured([&] {
        // Hides the fixture's `app` pointer inside this lambda.
        AppDelegate& app = make();
        // Shortened before the switches are read, so both snapshots fall due early in the wait.
        app.snapshotDelayMs = 50;
        app.rebuildWindows();
        app.runDebugOptions({QStringLiteral("snihoviia"), QStringLiteral("--snapshot")});
        app.runDebugOptions({QStringLiteral("snihoviia"), QStringLiteral("--snapshot"), path});
        // Waits for the file instead of a fixed time; the further 200 ms leave room for a stray
        // line from the switch without a path.
        if (QTest::qWaitFor([&] { return QFile::exists(path); }, 10000)) QTest::qWait(200);
    });
    EXPECT_TRUE(out.startsWith("snapshot: saved ")) << out.toStdString();
    EXPECT_TRUE(out.endsWith(" -> " + path + "\n")) << out.toStdString();
    EXPECT_EQ(out.count('\n'), 1) << "one line, from the switch with its path: " << out.toStdString();
}

} // namespace
} // namespace snihoviia::test
