// The tray icon's pictures, judged by their pixels.
#include "tray/StatusIcon.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace snihoviia {
namespace {

int alphaAt(const QImage& img, double fx, double fy) {
    return qAlpha(img.pixel(int(fx * (img.width() - 1)), int(fy * (img.height() - 1))));
}

int maxAlpha(const QImage& img) {
    int m = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) m = std::max(m, qAlpha(img.pixel(x, y)));
    return m;
}

TEST(StatusIcon, CrystalOnSlashedAndDimmedOff) {
    for (int px : {16, 22, 64}) {
        SCOPED_TRACE(px);
        const QImage on = statusImage(true, px);
        const QImage off = statusImage(false, px);
        ASSERT_EQ(on.size(), QSize(px, px));
        ASSERT_EQ(off.size(), QSize(px, px));
        // The centre and the tip of the upward arm are drawn; the corners are clear.
        EXPECT_EQ(alphaAt(on, 0.5, 0.5), 255);
        EXPECT_GT(alphaAt(on, 0.5, 0.12), 128);
        EXPECT_EQ(alphaAt(on, 0.0, 1.0), 0);
        EXPECT_EQ(on.pixel(px / 2, px / 2), CrystalStroke::coreColour) << "a blue core";
        // Off: no more than half as strong, and the stroke crosses the empty corner
        // region between the arms at the top left.
        EXPECT_LE(maxAlpha(off), 130);
        EXPECT_EQ(alphaAt(on, 0.1, 0.1), 0);
        EXPECT_GT(alphaAt(off, 0.1, 0.1), 40);
    }
    EXPECT_TRUE(statusImage(true, 0).isNull());
    if (const char* keep = std::getenv("SNIHOVIIA_KEEP_TEST_FILES")) {
        QImage sheet(4 * 72, 2 * 72, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&sheet);
        const QColor panels[] = {QColor(240, 240, 240), QColor(40, 40, 48)};
        for (int row = 0; row < 2; ++row) {
            p.fillRect(0, row * 72, sheet.width(), 72, panels[row]);
            int x = 4;
            for (int px : {22, 64}) {
                p.drawImage(x, row * 72 + 4, statusImage(true, px));
                p.drawImage(x + px + 4, row * 72 + 4, statusImage(false, px));
                x += 2 * px + 12;
            }
        }
        p.end();
        sheet.save(QDir(QString::fromLocal8Bit(keep)).filePath("status-icons.png"));
    }
}

// The largest brightness step between the icon laid on a panel of `panel` colour and
// the panel itself, counted over the pixels that step most (a tenth of the drawn ones).
int contrastOn(const QImage& icon, QColor panel) {
    QImage on(icon.size(), QImage::Format_RGB32);
    on.fill(panel);
    QPainter(&on).drawImage(0, 0, icon);
    std::vector<int> steps;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) > 0) steps.push_back(std::abs(qGray(on.pixel(x, y)) - qGray(panel.rgb())));
    if (steps.empty()) return 0;
    std::sort(steps.rbegin(), steps.rend());
    return steps[steps.size() / 10];
}

// Readable on trayer's light grey and on a dark theme's panel, on and off.
TEST(StatusIcon, ReadsOnLightAndDarkPanels) {
    for (int px : {16, 22, 32}) {
        for (const QColor panel : {QColor(0xdc, 0xdc, 0xdc), QColor(0xf6, 0xf5, 0xf4), QColor(0x2b, 0x2b, 0x2b),
                                   QColor(0x00, 0x00, 0x00)}) {
            SCOPED_TRACE(testing::Message() << px << " px on " << panel.name().toStdString());
            EXPECT_GE(contrastOn(statusImage(true, px), panel), 90);
            EXPECT_GE(contrastOn(statusImage(false, px), panel), 45);
        }
    }
}

// The WCAG contrast ratio of two colours (1 to 21).
double contrastRatio(QRgb a, QRgb b) {
    auto luminance = [](QRgb c) {
        auto lin = [](int v) {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of the icon's body (its pixels at least half opaque) that, laid on the
// panel, stands out from it by a contrast of 3:1 or more.
double legibleShare(const QImage& icon, QColor panel) {
    QImage on(icon.size(), QImage::Format_RGB32);
    on.fill(panel);
    QPainter(&on).drawImage(0, 0, icon);
    int body = 0, legible = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            if (qAlpha(icon.pixel(x, y)) < 128) continue;
            ++body;
            legible += contrastRatio(on.pixel(x, y), panel.rgb()) >= 3;
        }
    return body ? double(legible) / body : 0;
}

// A solid part of the crystal, not just a thin outline, stands out on light panels
// (white; MATE's and Adwaita's; KDE's Breeze; trayer's grey) and on dark ones (Xfce's
// dark panel, darker, black): the white core with its thin dark rim had a fifth.
TEST(StatusIcon, MuchOfTheCrystalStandsOutThreeToOneOnLightAndDarkPanels) {
    for (int px : {16, 22, 24, 32}) {
        for (const QColor panel : {QColor(0xff, 0xff, 0xff), QColor(0xf6, 0xf5, 0xf4), QColor(0xd2, 0xd7, 0xd8),
                                   QColor(0xdc, 0xdc, 0xdc), QColor(0x3c, 0x3c, 0x3c), QColor(0x35, 0x35, 0x35),
                                   QColor(0x2b, 0x2b, 0x2b), QColor(0x00, 0x00, 0x00)}) {
            SCOPED_TRACE(testing::Message() << px << " px on " << panel.name().toStdString());
            EXPECT_GE(legibleShare(statusImage(true, px), panel), 0.4);
        }
    }
}

TEST(StatusIcon, IconOffersTheTraySizesAndTheGlyphStandsIn) {
    const QIcon icon = statusIcon(true);
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(22, 22)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(64, 64)));
    const QImage glyph = glyphImage(32);
    ASSERT_FALSE(glyph.isNull());
    EXPECT_GT(maxAlpha(glyph), 128) << "the ❄ glyph is drawn";
}

} // namespace
} // namespace snihoviia
