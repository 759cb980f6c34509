/*
 * Writes the garland test sheet to a temporary folder, reads the PNG back and checks its size and
 * sample colours, then checks the text that the diagnostic prints. Sheet positions are in points
 * from the top left corner, and at() turns them into pixels. The text checks go through a
 * temporary stream that readAll() reads back after the diagnostic has written to it.
 */
#include "Pixels.h"

#include "garland/GarlandArt.h"
#include "garland/GarlandDiagnostic.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

using namespace snihoviia;

namespace {

// Three pixels to a point, so the 1680 × 1116 sheet measures 560 × 372 points. The product is
// truncated: (5, 1) reads pixel (15, 3). Nothing is clamped, so callers keep inside the sheet.
QColor at(const QImage& img, double xPt, double yFromTopPt) {
    return img.pixelColor(int(xPt * 3), int(yFromTopPt * 3));
}

// Rewinding is also what allows a stream just written to be read. A line longer than the buffer
// arrives in pieces, which are joined again. The caller still has to close the stream.
std::string readAll(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f))
        text += buf;
    return text;
}

} // namespace

TEST(TestSheet, SixRowsOfMockWindows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("sheet.png");
    ASSERT_TRUE(GarlandArt::writeTestSheet(path));
    QImage sheet(path, "PNG");
    ASSERT_EQ(sheet.size(), QSize(1680, 1116));

    // The colours are fractions, and 0.07 × 255 is 17.85, so rounding may differ by one step;
    // hence the tolerance of 1 below.
    const QColor desktop = QColor::fromRgbF(0.07f, 0.10f, 0.20f);
    const QColor light = QColor::fromRgbF(0.91f, 0.92f, 0.94f);
    const QColor dark = QColor::fromRgbF(0.17f, 0.18f, 0.20f);
    // Rows 0 to 2 have light windows and rows 3 to 5 dark ones; f % 3 == 1 picks the fir-only row
    // of either half, rows 1 and 4.
    for (int f = 0; f < 6; ++f) {
        const double top = f * 62; // from the sheet's top, points; 186 pixels a row
        EXPECT_LE(test::colourDistance(at(sheet, 5, top + 1), desktop), 1) << "row " << f;
        EXPECT_LE(test::colourDistance(at(sheet, 280, top + 5), desktop), 1)
            << "above the garland, row " << f;
        EXPECT_LE(test::colourDistance(at(sheet, 300, top + 40), f < 3 ? light : dark), 1)
            << "window of row " << f;
        EXPECT_LE(test::colourDistance(at(sheet, 5, top + 61), desktop), 1) << "row " << f;

        // Lights-only rows hang bulbs from a wire; fir-only rows have no bulbs, so no
        // bright glass near the garland's lower edge.
        int bright = 0;
        // A step of a third of a point is one pixel: about 1560 columns by 27 rows.
        for (double x = 20; x < 540; x += 1.0 / 3)
            for (double y = top + 18; y < top + 27; y += 1.0 / 3) {
                const QColor c = at(sheet, x, y);
                // The spread between channels measures colour, not brightness: the light window
                // (about 232, 235, 240) gives 8, while a red of (230, 40, 30) gives 200 and
                // counts.
                bright += std::max({c.red(), c.green(), c.blue()}) -
                              std::min({c.red(), c.green(), c.blue()}) >
                          120;
            }
        if (f % 3 == 1)
            EXPECT_EQ(bright, 0) << "fir-only row " << f;
        else
            EXPECT_GT(bright, 100) << "row with lights " << f;
    }
}

// Reading with an explicit PNG format would fail if the old text were still at the start of the
// file.
TEST(TestSheet, ReplacesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sheet.png");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a picture");
    old.close();
    ASSERT_TRUE(GarlandArt::writeTestSheet(path));
    EXPECT_EQ(QImage(path, "PNG").size(), QSize(1680, 1116));
}

TEST(TestSheet, MissingFolderFailsWithoutFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/sheet.png");
    EXPECT_FALSE(GarlandArt::writeTestSheet(path));
    EXPECT_FALSE(QFile::exists(path));
}

// The run returns 0 even when the sheet cannot be saved; only the first printed line tells the two
// cases apart, and the timings follow in both.
TEST(GarlandTestRun, PrintsTheSheetResultAndThreeTimings) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString path;
        const char* first;
    } cases[] = {
        {"writable", dir.filePath("g.png"), "garland sheet: saved\n"},
        {"missing folder", dir.filePath("no/g.png"), "garland sheet: failed\n"},
    };
    for (const Case& c : cases) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(runGarlandTest(c.path, out), 0) << c.name;
        const std::string text = readAll(out);
        std::fclose(out);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        ASSERT_EQ(text.rfind(c.first, 0), 0u) << c.name << ": " << text;
        std::istringstream lines(text.substr(std::string(c.first).size()));
        for (const char* name : {"lights", "fir", "both"}) {
            std::string line;
            ASSERT_TRUE(std::getline(lines, line)) << c.name;
            const std::string head = std::string("draw ") + name + " for a 1440 pt window: ";
            ASSERT_EQ(line.rfind(head, 0), 0u) << line;
            const std::string ms = line.substr(head.size());
            // More than the three characters of " ms" must be left, or the subtractions below
            // would wrap.
            ASSERT_GT(ms.size(), 3u) << line;
            EXPECT_EQ(ms.substr(ms.size() - 3), " ms") << line;
            // In "12 ms" the first non-digit is at 2, which is 5 - 3; "1.5 ms" would give 1
            // instead of 3 and fail.
            EXPECT_EQ(ms.find_first_not_of("0123456789"), ms.size() - 3) << "whole ms: " << line;
        }
        std::string rest;
        EXPECT_FALSE(std::getline(lines, rest)) << "nothing after the timings: " << rest;
    }
}
