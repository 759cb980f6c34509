/*
 * Checks what the settings store leaves on disk by reading it back through a separate probe
 * process, so that values held in the writer's memory cannot hide a missing write. Tests put
 * values in with the setters, with the probe's field=value arguments or as raw INI text, then
 * compare the map that readInFreshProcess builds from the probe's output. The last group blocks
 * the store, lets the probe try to write and pause, clears the way and resumes it; that order is
 * what the test depends on.
 */
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>

#include <unistd.h>

using namespace snihoviia;

namespace {

using Values = std::map<QString, QString>;

// What a fresh process reads from the file, after applying `assignments` there.
Values readInFreshProcess(const QString& ini, const QStringList& assignments = {}) {
    QProcess p;
    p.start(QStringLiteral(SETTINGS_PROBE), QStringList{ini} + assignments);
    EXPECT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    Values v;
    for (const auto& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        // Splits at the first equals sign only, so the line wallpaper=ключ=значення keeps the
        // whole text after wallpaper. The empty piece after the last newline has no sign (-1) and
        // is dropped.
        const auto eq = line.indexOf(u'=');
        if (eq > 0) v[line.left(eq)] = line.mid(eq + 1);
    }
    return v;
}

void writeRaw(const QString& ini, const QByteArray& text) {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Texts as the probe prints them. Whole maps are compared, so a field added to the probe's output
// must be added here and to the expected map below.
const Values defaults{
    {"enabled", "true"},     {"rate", "55"},        {"wind", "18"},        {"size", "70"},
    {"pileWindows", "true"}, {"pileBottom", "true"}, {"garlands", "true"}, {"fir", "true"},
    {"fireplace", "false"},  {"fireVolume", "60"},   {"eco", "true"},      {"wallpaper", ""},
    {"customWallpaper", ""},
};

class SettingsStore : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each starts with an empty folder and no ini
    // file.
    QTemporaryDir dir;
    QString ini() const { return dir.filePath(QStringLiteral("snihoviia.ini")); }
};

} // namespace

TEST_F(SettingsStore, FirstStartReadsRegisteredDefaults) {
    EXPECT_EQ(readInFreshProcess(ini()), defaults);
    Settings memoryOnly;
    EXPECT_TRUE(memoryOnly.enabled());
    EXPECT_EQ(memoryOnly.rate(), 55.0);
    EXPECT_FALSE(memoryOnly.fireplace());
}

TEST_F(SettingsStore, EveryAssignmentReachesTheFileAtOnce) {
    Settings s(ini());
    // Each value set below differs from its default, so a setter that fails to write shows up as
    // the default in the comparison.
    s.setEnabled(false);
    s.setRate(23);
    s.setWind(-42);
    s.setSize(35);
    s.setPileWindows(false);
    s.setPileBottom(false);
    s.setGarlands(false);
    s.setFir(false);
    s.setFireplace(true);
    s.setFireVolume(12.5);
    s.setEco(false);
    s.setWallpaper(QStringLiteral("village"));
    s.setCustomWallpaper(QStringLiteral("/home/оля/Фото/ялинка, зима.jpg"));
    // The writer is still alive: a second process must already see every value.
    const Values expected{
        {"enabled", "false"},     {"rate", "23"},          {"wind", "-42"},
        {"size", "35"},           {"pileWindows", "false"}, {"pileBottom", "false"},
        {"garlands", "false"},    {"fir", "false"},         {"fireplace", "true"},
        {"fireVolume", "12.5"},   {"eco", "false"},         {"wallpaper", "village"},
        {"customWallpaper", "/home/оля/Фото/ялинка, зима.jpg"},
    };
    EXPECT_EQ(readInFreshProcess(ini()), expected);
}

TEST_F(SettingsStore, PileIsStoredUnderItsShortKey) {
    {
        Settings s(ini());
        s.setPileWindows(false);
    }
    QSettings raw(ini(), QSettings::IniFormat);
    EXPECT_TRUE(raw.contains(QStringLiteral("pile")));
    EXPECT_FALSE(raw.contains(QStringLiteral("pileWindows")));

    // The field's long name is not a key in the file: the false written under it is passed over
    // and the default true comes back.
    writeRaw(ini(), "[General]\npileWindows=false\n");
    EXPECT_EQ(readInFreshProcess(ini())["pileWindows"], "true");
}

TEST_F(SettingsStore, EmptyStringsAndAwkwardTextsRoundTrip) {
    // Texts the INI format could take for something else: a leading @ marks an encoded value, a
    // comma parts a list, a semicolon starts a comment, outer spaces are trimmed. A text with a
    // newline would not fit here, since the probe's output is read line by line.
    const QStringList texts{
        "", "@Variant(junk)", "a,b,c", "\"quoted\"", "back\\slash", "  spaces  ", "semi;colon",
        "ключ=значення",
    };
    for (const auto& t : texts) {
        {
            Settings s(ini());
            s.setWallpaper(t);
            s.setCustomWallpaper(t);
        }
        const auto v = readInFreshProcess(ini());
        EXPECT_EQ(v.at("wallpaper"), t) << t.toStdString();
        EXPECT_EQ(v.at("customWallpaper"), t) << t.toStdString();
    }
}

TEST_F(SettingsStore, FiniteValuesAreKeptUnclamped) {
    readInFreshProcess(ini(), {"rate=250", "size=-1e9", "wind=1e308", "fireVolume=0.1"});
    const auto v = readInFreshProcess(ini());
    EXPECT_EQ(v.at("rate"), "250");
    EXPECT_EQ(v.at("size"), "-1000000000");
    EXPECT_EQ(v.at("wind"), "1e+308");
    // The probe prints 17 significant digits, enough to tell any two doubles apart, so precision
    // lost on the way through the file would show here.
    EXPECT_EQ(v.at("fireVolume"), "0.10000000000000001");
}

TEST_F(SettingsStore, UnreadableValuesReadAsTheirDefaults) {
    struct Case {
        const char* name;
        QByteArray line;
        const char* field;
        const char* expected;
    };
    // The last two rows are readable values, not fallbacks. FALSE must give false while eco
    // defaults to true, and the quoted 42 must give 42 and not 55, so neither can pass by falling
    // back.
    const Case cases[] = {
        {"text for a number", "rate=lots", "rate", "55"},
        {"empty number", "size=", "size", "70"},
        {"nan", "rate=nan", "rate", "55"},
        {"inf", "wind=inf", "wind", "18"},
        {"minus inf", "fireVolume=-inf", "fireVolume", "60"},
        {"overflowing number", "rate=1e999", "rate", "55"},
        {"list for a number", "wind=1, 2", "wind", "18"},
        {"word for a bool", "enabled=maybe", "enabled", "true"},
        {"number word for a bool", "fireplace=2", "fireplace", "false"},
        {"list for a string", "wallpaper=a, b", "wallpaper", ""},
        {"bool spelt in capitals", "eco=FALSE", "eco", "false"},
        {"number with spaces", "rate=\" 42 \"", "rate", "42"},
    };
    for (const auto& c : cases) {
        writeRaw(ini(), "[General]\n" + c.line + "\n");
        EXPECT_EQ(readInFreshProcess(ini()).at(c.field), c.expected) << c.name;
    }
}

TEST_F(SettingsStore, DeletedKeyKeepsItsValueUntilTheNextStart) {
    Settings s(ini());
    s.setRate(90);
    {
        // This object writes its removal to the file at the latest when it is destroyed at the end
        // of the block, before the checks run.
        QSettings other(ini(), QSettings::IniFormat);
        other.remove(QStringLiteral("rate"));
    }
    EXPECT_EQ(s.rate(), 90);
    EXPECT_EQ(readInFreshProcess(ini()).at("rate"), "55");
}

TEST(SettingsAssign, ParsesTextsForTheSimulator) {
    Settings s;
    EXPECT_TRUE(s.assign("rate", "100"));
    EXPECT_TRUE(s.assign("enabled", "false"));
    EXPECT_TRUE(s.assign("pile", "false")); // the store's key works too
    // Unlike nan in the file, which reads as the default, an assigned nan is accepted and kept.
    // NaN is not equal to itself, hence isnan below.
    EXPECT_TRUE(s.assign("wind", "nan"));
    EXPECT_FALSE(s.assign("rate", "many"));
    EXPECT_FALSE(s.assign("nosuch", "1"));
    EXPECT_EQ(s.rate(), 100);
    EXPECT_FALSE(s.enabled());
    EXPECT_FALSE(s.pileWindows());
    EXPECT_TRUE(std::isnan(s.wind()));
}

namespace {

// A store that cannot be written: what is in the way, how it is mended, and whether
// only an unprivileged user meets it (root writes read-only files and folders).
struct Blocked {
    const char* name;
    bool unprivileged;
    std::function<void(const QString& dir, const QString& ini)> block, mend;
};

// 77 is neither the default 55 nor the 30 and 31 assigned later, so the outcomes can be told
// apart.
const QByteArray before = "[General]\nrate=77\n";

// The first case holds even for root, because a file cannot take the place of a folder.
const Blocked blockedCases[] = {
    {"FolderInItsPlace", false,
     [](const QString&, const QString& ini) { ASSERT_TRUE(QDir().mkpath(ini + "/inside")); },
     [](const QString&, const QString& ini) { ASSERT_TRUE(QDir(ini).removeRecursively()); }},
    {"ReadOnlyFile", true,
     [](const QString&, const QString& ini) {
         writeRaw(ini, before);
         // The test runs as root and owns the file while the probe runs as another user, so the
         // Other bits decide. The folder stays writable, which leaves the file's own mode as the
         // only obstacle.
         ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadOther));
     },
     [](const QString&, const QString& ini) {
         ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ReadOther | QFile::WriteOther));
     }},
    // The file itself could be written, but not through a new file beside it: it must
    // not be written in place, where a failure half-way would cut it off.
    {"ReadOnlyFolder", true,
     [](const QString& dir, const QString& ini) {
         writeRaw(ini, before);
         ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ReadOther | QFile::WriteOther));
         // Reading and entering stay allowed, so the probe can still load the file; what is
         // refused is creating or renaming entries in the folder.
         ASSERT_TRUE(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
     },
     [](const QString& dir, const QString&) {
         ASSERT_TRUE(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::WriteOther | QFile::ExeOther));
     }},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Blocked.
// Without it, failures print the parameter as raw bytes.
void PrintTo(const Blocked& c, std::ostream* os) {
    *os << c.name;
}

class FailedWrite : public ::testing::TestWithParam<Blocked> {};

// A path that cannot be opened gives an empty result, so in the folder case the later comparison
// is empty against empty.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Toggles made while the store cannot be written: one line on standard error for each
// key, the values kept in memory, the file as it was; once the way is clear again, the
// next write saves them all.
TEST_P(FailedWrite, IsReportedKeptAndSavedWithTheNextWrite) {
    const Blocked& c = GetParam();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.filePath("config");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString ini = dir + "/snihoviia.ini";
    QProcess p;
    QStringList program{QStringLiteral(SETTINGS_PROBE)};
    if (c.unprivileged) {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
        // QTemporaryDir makes its folder for the owner alone; the other user must be let in at
        // both levels to reach the store.
        for (const QString& d : {tmp.path(), dir})
            ASSERT_TRUE(QFile::setPermissions(d, QFileDevice::Permissions(0x7777)));
        program = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                              "--"} + program;
    }
    ASSERT_NO_FATAL_FAILURE(c.block(dir, ini));
    const QByteArray was = contents(ini);

    // Three assignments fail before the pause but only two keys are involved: the second rate must
    // add no line. eco=false comes after the pause and is the write that carries the earlier
    // values along.
    p.start(program.front(), program.mid(1) + QStringList{ini, "fireplace=true", "rate=30",
                                                           "rate=31", "--pause", "eco=false"});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    // Output may arrive in pieces, so it is gathered until the marker is in. The loop also ends
    // when the probe exits or stays silent for 20 seconds.
    while (!out.contains("paused\n") && p.waitForReadyRead(20000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.contains("paused\n")) << p.readAllStandardError().toStdString();
    // The probe flushes each report before it pauses.
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains("\"fireplace\"") && lines[0].contains(ini))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("\"rate\"") && lines[1].contains(ini)) << lines[1].toStdString();
    EXPECT_EQ(contents(ini), was) << "the file was changed by a failed write";

    // The way must be clear before the newline is sent: the newline ends the probe's wait and the
    // eco write follows at once.
    ASSERT_NO_FATAL_FAILURE(c.mend(dir, ini));
    p.write("\n");
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    out += p.readAllStandardOutput();
    EXPECT_TRUE(out.contains("fireplace=true\n") && out.contains("rate=31\n")) << out.toStdString();
    // The earlier read emptied the buffer, so this holds just what came after the pause.
    const QByteArray err = p.readAllStandardError();
    EXPECT_TRUE(err.isEmpty()) << "a successful write reports nothing: " << err.toStdString();

    const Values now = readInFreshProcess(ini);
    EXPECT_EQ(now.at("fireplace"), "true");
    EXPECT_EQ(now.at("rate"), "31");
    EXPECT_EQ(now.at("eco"), "false");
}

INSTANTIATE_TEST_SUITE_P(SettingsStore, FailedWrite, ::testing::ValuesIn(blockedCases),
                         [](const auto& info) { return std::string(info.param.name); });
