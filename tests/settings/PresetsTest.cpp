/*
 * Holds the preset table and the two number helpers to fixed values: three presets with exact
 * titles, order and numbers, halves rounded away from zero, and decimal texts written with a
 * comma. The tests share no state and can run in any order.
 */
#include "settings/Presets.h"

#include <gtest/gtest.h>

#include <set>

using namespace snihoviia;

TEST(Presets, ThreeDistinctPresetsInMenuOrder) {
    const auto& p = presets();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].title, QStringLiteral("Сніжок"));
    EXPECT_EQ(p[1].title, QStringLiteral("Снігопад"));
    EXPECT_EQ(p[2].title, QStringLiteral("Сніговія"));
    EXPECT_EQ((std::array{p[0].rate, p[0].wind, p[0].size}), (std::array{22.0, 6.0, 45.0}));
    // The middle one is what a first start reads (SettingsStore.FirstStartReadsRegisteredDefaults).
    EXPECT_EQ((std::array{p[1].rate, p[1].wind, p[1].size}), (std::array{55.0, 18.0, 70.0}));
    EXPECT_EQ((std::array{p[2].rate, p[2].wind, p[2].size}), (std::array{100.0, 78.0, 40.0}));
    std::set<QString> titles;
    for (const auto& x : p) titles.insert(x.title);
    EXPECT_EQ(titles.size(), 3u);
}

TEST(ValueTexts, RoundHalfAway) {
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    // This is the largest double below one half. Adding 0.5 to it gives exactly 1.0 in double
    // arithmetic, so floor(v + 0.5) would answer 1 here.
    EXPECT_EQ(roundHalfAway(0.49999999999999994), 0);
    EXPECT_EQ(roundHalfAway(1.4999), 1);
}

TEST(ValueTexts, DecimalComma) {
    struct Case {
        double v;
        int digits;
        const char* text;
    };
    for (const Case& c : {Case{3, 1, "3"}, Case{2.5, 1, "2,5"}, Case{7.0, 1, "7"},
                          Case{7.25, 2, "7,25"}, Case{-0.5, 1, "-0,5"}, Case{-12, 1, "-12"},
                          // exact ties round to even, as the C library does
                          Case{0.25, 1, "0,2"}, Case{0.125, 2, "0,12"}, Case{-0.75, 1, "-0,8"}}) {
        // A zero fraction is dropped, so 7.0 gives 7 and not 7,0.
        EXPECT_EQ(decimalComma(c.v, c.digits), QString::fromUtf8(c.text)) << c.v;
    }
}

