// The texts beside the slider rows, in Ukrainian.
#include "tray/SliderRows.h"

#include <gtest/gtest.h>

namespace snihoviia {
namespace {

// Pairs slider values with the exact texts that windText, sizeText and percentText must give,
// decimal comma and arrow included.
TEST(ValueTexts, WindText) {
    struct Case {
        double wind;
        const char* text;
    };
    // The rows fit 0.12 m/s a step, rounded to halves: 54 gives 6.48, shown as 6,5, and 2 gives
    // 0.24, which rounds to calm.
    const Case cases[] = {
        {0, "штиль"},      {2, "штиль"},        {-2, "штиль"},      {4, "→ 0,5 м/с"},
        {6, "→ 0,5 м/с"},  {18, "→ 2 м/с"},     {-18, "← 2 м/с"},   {50, "→ 6 м/с"},
        {54, "→ 6,5 м/с"}, {78, "→ 9,5 м/с"},   {100, "→ 12 м/с"},  {-100, "← 12 м/с"},
    };
    for (const auto& c : cases) EXPECT_EQ(windText(c.wind), QString::fromUtf8(c.text)) << c.wind;
}

TEST(ValueTexts, SizeText) {
    struct Case {
        double size;
        const char* text;
    };
    // A straight line from 0,6 to 1,8 would show ×1,1 at 40; the ×1,0 here rules it out.
    const Case cases[] = {{0, "×0,6"}, {40, "×1,0"}, {45, "×1,1"}, {70, "×1,4"}, {100, "×1,8"}};
    for (const auto& c : cases) EXPECT_EQ(sizeText(c.size), QString::fromUtf8(c.text)) << c.size;
}

TEST(ValueTexts, PercentTextCutsTowardsZero) {
    EXPECT_EQ(percentText(55), QStringLiteral("55 %"));
    EXPECT_EQ(percentText(99.9), QStringLiteral("99 %"));
    // The cut leaves no minus sign before the zero.
    EXPECT_EQ(percentText(-0.5), QStringLiteral("0 %"));
}

} // namespace
} // namespace snihoviia
