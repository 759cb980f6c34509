// The installed tree, as a package or a distribution would take it.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The default of -1 stands for a program that did not start, timed out or crashed, so a check for
// status 0 fails in those cases too.
struct Ran {
    int status = -1;
    QString out; // standard output and error together
};

Ran run(const QString& program, const QStringList& args, const QStringList& unset = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    auto env = QProcessEnvironment::systemEnvironment();
    // Variables are removed from a copy of the environment, so the test process itself keeps them.
    for (const QString& v : unset) env.remove(v);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // The wait also returns false when the program could not be started. Output gathered before a
    // timeout is dropped, and the process is killed as p goes out of scope.
    if (!p.waitForFinished(120000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// One staging install for all cases: installing is the slow part.
class Installed : public ::testing::Test {
protected:
    // Nothing is asserted here: the outcome and the log are kept in statics, and SetUp reports
    // them for each case.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        const Ran r = run(QStringLiteral(CMAKE_COMMAND),
                          {"--install", BUILD_DIR, "--prefix", dir->filePath("usr")});
        installLog = r.out;
        installed = r.status == 0;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the cases can rely on the
    // tree being there.
    void SetUp() override { ASSERT_TRUE(installed) << installLog.toStdString(); }
    static QString path(const QString& relative) { return dir->filePath("usr/" + relative); }
    // A checking tool that is missing fails the case: scripts/install-deps installs it.
    static QString tool(const char* name) {
        const QString t = QStandardPaths::findExecutable(QString::fromLatin1(name));
        // This failure is not fatal: the caller gets an empty path, skips that one check and still
        // runs the rest of its case.
        if (t.isEmpty()) ADD_FAILURE() << name << " is not installed; scripts/install-deps installs it";
        return t;
    }

    static QTemporaryDir* dir;
    static QString installLog;
    static bool installed;
};
QTemporaryDir* Installed::dir = nullptr;
QString Installed::installLog;
bool Installed::installed = false;

const QString appId = QStringLiteral(APP_ID);

TEST_F(Installed, LaysOutTheProgramAndItsDataInFhsPlaces) {
    for (const QString& f : {QString("bin/snihoviia"), QString("share/snihoviia/Wallpapers/wallpapers.json"),
                             QString("share/snihoviia/Wallpapers/CREDITS.txt"),
                             "share/applications/" + appId + ".desktop",
                             "share/metainfo/" + appId + ".metainfo.xml",
                             QString("share/man/man1/snihoviia.1.gz"), QString("share/doc/snihoviia/copyright"),
                             QString("share/doc/snihoviia/changelog.gz"),
                             QString("share/gnome-shell/extensions/snihoviia@snihoviia.ua/metadata.json"),
                             QString("share/gnome-shell/extensions/snihoviia@snihoviia.ua/extension.js")})
        EXPECT_TRUE(QFileInfo(path(f)).isFile()) << f.toStdString();
    EXPECT_TRUE(QFileInfo(path("bin/snihoviia")).isExecutable());
    // Nothing else at the top: tests, tools and benchmarks stay in the build.
    EXPECT_EQ(QDir(path("bin")).entryList(QDir::Files), QStringList{"snihoviia"});
    // The lists are compared whole, so a new folder beside bin and share fails here until it is
    // added on purpose.
    EXPECT_EQ(QDir(path("")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"bin", "share"}));
}

// GNOME Shell finds the extension by its folder, which must be named by the uuid its
// metadata gives, and loads it only for the shell versions listed there.
TEST_F(Installed, TheGnomeShellExtensionIsWhereTheShellLooks) {
    QFile meta(path("share/gnome-shell/extensions/snihoviia@snihoviia.ua/metadata.json"));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    // Malformed JSON gives an empty object, so it shows up below as a missing uuid and an empty
    // version list.
    const QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
    EXPECT_EQ(o.value("uuid").toString(), QStringLiteral("snihoviia@snihoviia.ua"));
    EXPECT_FALSE(o.value("shell-version").toArray().isEmpty());
    QFile js(path("share/gnome-shell/extensions/snihoviia@snihoviia.ua/extension.js"));
    ASSERT_TRUE(js.open(QIODevice::ReadOnly));
    const QByteArray text = js.readAll();
    // The shared part is in, whichever the format.
    EXPECT_TRUE(text.contains("class SnowShell")) << "no shared part";
    // GNOME Shell before 45 calls a global init(), while later versions load an ES module with a
    // default class. Either entry point is accepted.
    EXPECT_TRUE(text.contains("function init()") || text.contains("export default class")) << "no entry point";
}

TEST_F(Installed, DesktopEntryAndMetainfoPassTheirValidators) {
    const QString entry = path("share/applications/" + appId + ".desktop");
    const QString dfv = tool("desktop-file-validate");
    if (!dfv.isEmpty()) {
        const Ran r = run(dfv, {entry});
        EXPECT_EQ(r.status, 0) << r.out.toStdString();
        // The validator can print warnings or hints and still exit with 0, so its output must be
        // empty as well.
        EXPECT_TRUE(r.out.trimmed().isEmpty()) << r.out.toStdString();
    }
    const QString asc = tool("appstreamcli");
    if (!asc.isEmpty()) {
        // Without --no-net the result would depend on whether the links in the metainfo can be
        // reached from the test machine.
        const Ran r = run(asc, {"validate", "--no-net", path("share/metainfo/" + appId + ".metainfo.xml")});
        EXPECT_EQ(r.status, 0) << r.out.toStdString();
    }
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    for (const char* line : {"Name[uk]=Сніговія\n", "Terminal=false\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    // The newlines on both sides pin the whole line, so a longer icon name or a key that merely
    // ends in Icon does not match.
    EXPECT_TRUE(text.contains("\nIcon=" + appId + "\n"));
}

// Returns the value of the first line that starts with the key and an equals sign, so asking for
// Exec does not pick up TryExec. A missing file and a missing key both give an empty string.
std::string entryValue(const QString& entry, const QString& key) {
    QFile f(entry);
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (line.startsWith(key + u'=')) return line.mid(key.size() + 1).toStdString();
    return {};
}

// Outside the system prefixes (~/.local) the session's PATH may lack the prefix's bin/
// until the next login: the entry names the program in full, and starts it without it.
TEST_F(Installed, EntryStartsTheProgramOfItsPrefixWithoutItOnPath) {
    const QString entry = path("share/applications/" + appId + ".desktop");
    const QString program = path("bin/snihoviia");
    EXPECT_EQ(entryValue(entry, "TryExec"), program.toStdString());
    const QString exec = QString::fromStdString(entryValue(entry, "Exec"));
    // Exec has to be the bare path, without arguments or quotes, because it is started below as a
    // program name and not parsed as a command line.
    ASSERT_EQ(exec.toStdString(), program.toStdString());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // This environment starts empty instead of copying the test's own, so the child sees only
    // PATH, which leaves out the staged bin folder, and has no display variables.
    QProcessEnvironment env;
    env.insert("PATH", "/usr/bin:/bin");
    p.setProcessEnvironment(env);
    p.start(exec, {"--version"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAll().startsWith("snihoviia ")) << exec.toStdString();
}

// The package's prefix: the program is on every PATH, the entry names it alone. A stale
// autostart copy is skipped once the program is gone (TryExec).
TEST(InstalledForTheSystem, EntryNamesTheProgramAndTheManualTheSystemFolder) {
    QTemporaryDir stage;
    auto env = QProcessEnvironment::systemEnvironment();
    // DESTDIR only moves where files are written: the prefix stays /usr, so generated texts name
    // /usr while the files land under the stage's usr folder. The shared install cannot serve
    // here, since its prefix is the temporary folder itself.
    env.insert("DESTDIR", stage.path());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CMAKE_COMMAND), {"--install", BUILD_DIR, "--prefix", "/usr"});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    const QString entry = stage.filePath("usr/share/applications/" + appId + ".desktop");
    EXPECT_EQ(entryValue(entry, "TryExec"), "snihoviia");
    EXPECT_EQ(entryValue(entry, "Exec"), "snihoviia");
    const Ran man = run(QStringLiteral("sh"), {"-c", "gzip -dc '" + stage.filePath("usr/share/man/man1/snihoviia.1.gz") + "'"});
    EXPECT_TRUE(man.out.contains("\n.I /usr/share/snihoviia/Wallpapers/\n")) << man.out.toStdString();
}

TEST_F(Installed, IconsAreTheCrystalAtEverySizeAndAsVector) {
    for (int px : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage img(path(QString("share/icons/hicolor/%1x%1/apps/%2.png").arg(px).arg(appId)));
        // A missing or unreadable icon loads as a null image of size 0 by 0, so this stops the
        // case before any pixel is read.
        ASSERT_EQ(img.size(), QSize(px, px)) << px;
        // Transparent corners, the crystal's deep blue centre.
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << px;
        // The comparison includes alpha, since qRgb gives 255: the centre must be fully opaque as
        // well as the right blue. For 16 px the pixel read is (8, 8).
        EXPECT_EQ(img.pixel(px / 2, px / 2), qRgb(0x1c, 0x5f, 0xb0)) << px;
        // The whole crystal fits: no arm is cut off by the frame's edge.
        int edge = 0;
        for (int i = 0; i < px; ++i)
            for (const QPoint p : {QPoint(i, 0), QPoint(i, px - 1), QPoint(0, i), QPoint(px - 1, i)})
                edge = std::max(edge, qAlpha(img.pixel(p)));
        // The highest alpha on the four border lines may be a faint smoothed edge, but not half
        // opaque or more.
        EXPECT_LT(edge, 128) << px;
    }
    // The vector icon draws what the bitmap draws.
    QImageReader svg(path("share/icons/hicolor/scalable/apps/" + appId + ".svg"));
    // The size must be set before reading, so that the vector is drawn at 128 px and can be
    // compared with the bitmap pixel by pixel.
    svg.setScaledSize(QSize(128, 128));
    const QImage vector = svg.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(vector.isNull()) << svg.errorString().toStdString();
    const QImage bitmap = QImage(path(QString("share/icons/hicolor/128x128/apps/%1.png").arg(appId)))
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Premultiplied pixels have no colour where they are transparent, so hidden red values cannot
    // add to the difference.
    double diff = 0, ink = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const QRgb a = vector.pixel(x, y), b = bitmap.pixel(x, y);
            diff += std::abs(qAlpha(a) - qAlpha(b)) + std::abs(qRed(a) - qRed(b));
            ink += qAlpha(b);
        }
    // Mean opacity of the bitmap, from 0 to 1. Without this floor two blank pictures would pass
    // the comparison below.
    EXPECT_GT(ink / (128 * 128 * 255), 0.15); // the crystal covers a good part of the frame
    // Alpha and red can each differ by 255 at a pixel, hence the factor 2; the average difference
    // must stay under one percent.
    EXPECT_LT(diff / (2 * 128 * 128 * 255), 0.01);
}

TEST_F(Installed, ManualPageListsEveryOptionOfTheHelp) {
    const Ran help = run(path("bin/snihoviia"), {"--help"}, {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_EQ(help.status, 0) << help.out.toStdString();
    const Ran man = run(QStringLiteral("sh"), {"-c", "gzip -dc '" + path("share/man/man1/snihoviia.1.gz") + "'"});
    ASSERT_EQ(man.status, 0);
    const QRegularExpression option(QStringLiteral("(--[a-z-]+)"));
    int options = 0;
    for (auto it = option.globalMatch(help.out); it.hasNext();) {
        const QString o = it.next().captured(1);
        QString roff = o;
        // The manual's source writes each hyphen as a backslash and a hyphen, so --help is looked
        // up as \-\-help.
        roff.replace(u'-', QStringLiteral("\\-"));
        EXPECT_TRUE(man.out.contains(roff)) << o.toStdString();
        ++options;
    }
    // Every occurrence in the help text is counted, not every distinct name, so mentioning an
    // option a second time changes the total just as adding one does.
    EXPECT_EQ(options, 7);
}

TEST_F(Installed, ManualPageNamesThisPrefixsPicturesAndTheEnvironment) {
    const Ran man = run(QStringLiteral("sh"), {"-c", "gzip -dc '" + path("share/man/man1/snihoviia.1.gz") + "'"});
    ASSERT_EQ(man.status, 0);
    QString folder = path("share/snihoviia/Wallpapers/");
    // The temporary prefix can contain hyphens, which are escaped in the manual, so the expected
    // path needs the same treatment.
    folder.replace(u'-', QStringLiteral("\\-"));
    EXPECT_TRUE(man.out.contains("\n.I " + folder + "\n")) << man.out.toStdString();
    EXPECT_TRUE(QFileInfo(path("share/snihoviia/Wallpapers")).isDir());
    for (const char* variable : {"SNIHOVIIA_RESOURCES", "SNIHOVIIA_FORCE_OVERLAY"})
        EXPECT_TRUE(man.out.contains(QString(".B ") + variable + "\n")) << variable;
}

TEST_F(Installed, ProgramRunsFromThePrefix) {
    const Ran v = run(path("bin/snihoviia"), {"--version"}, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(v.status, 0);
    EXPECT_TRUE(v.out.startsWith("snihoviia ")) << v.out.toStdString();
}

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QGuiApplication is constructed, so this has to come first.
    // Programs started through run() inherit it, which lets them work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
