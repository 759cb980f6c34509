// Window scripts as the simulator reads them: what they hold, what they refuse and why.
#include "sim/Scenario.h"

#include <gtest/gtest.h>

using namespace snihoviia;

// The opening windows give step 0 and each entry of "changes" adds one step, so four changes make
// five. The changes at 2 and 3 only press and release the button, and so refer to the list of step
// 0. The change at 4 brings a list of its own, which the change at 5 then carries on.
TEST(WindowScript, StepsWithoutWindowsShareTheListBeforeThem) {
    QString why;
    const auto steps = parseWindowScript(R"({
        "windows": [{"id": 11, "x": 10, "y": 20, "width": 300, "height": 200, "pid": 7, "layer": -1}],
        "changes": [{"at": 2, "button": true}, {"at": 3, "button": false},
                    {"at": 4, "windows": [{"id": 12, "x": 1, "y": 2, "width": 3, "height": 4}]},
                    {"at": 5}]
    })", &why);
    // A fatal check, because the lines below dereference the result; on failure it prints the
    // parser's own reason.
    ASSERT_TRUE(steps) << why.toStdString();
    ASSERT_EQ(steps->size(), 5u);
    const RawWindow& w = steps->at(0).windows->at(0);
    EXPECT_EQ(w.number, 11u);
    EXPECT_EQ(w.ownerPid, 7);
    EXPECT_EQ(w.layer, -1) << "windows kept below are a layer of their own";
    EXPECT_EQ(w.bounds, QRectF(10, 20, 300, 200));
    EXPECT_EQ(steps->at(1).windows, steps->at(0).windows) << "one list, not a copy per step";
    EXPECT_EQ(steps->at(2).windows, steps->at(0).windows);
    EXPECT_NE(steps->at(3).windows, steps->at(0).windows);
    EXPECT_EQ(steps->at(3).windows->at(0).ownerPid, 4242) << "a missing pid is another process";
    EXPECT_EQ(steps->at(4).windows, steps->at(3).windows);
    EXPECT_EQ(steps->at(1).button, true);
}

// A script with one bad entry must give no steps at all, and the message must match to the letter.
// In the first case entry 0 has no size and still passes, so the message names entry 1.
TEST(WindowScript, NumbersNoWindowCanHaveAreRefusedNamingTheEntry) {
    struct Case {
        const char* name;
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {"huge id", R"({"windows": [{"id": 1, "x": 0}, {"id": 1e20}]})",
         "windows[1]: \"id\" 1e+20 is not a whole number from 0 to 4294967295"},
        {"negative id", R"({"windows": [{"id": -1}]})",
         "windows[0]: \"id\" -1 is not a whole number from 0 to 4294967295"},
        {"id past 32 bits", R"({"windows": [{"id": 4294967296}]})",
         "windows[0]: \"id\" 4294967296 is not a whole number from 0 to 4294967295"},
        {"fractional id", R"({"windows": [{"id": 2.5}]})",
         "windows[0]: \"id\" 2.5 is not a whole number from 0 to 4294967295"},
        {"missing id", R"({"windows": [{"x": 4}]})", "windows[0]: \"id\" is missing"},
        {"negative pid in a change", R"({"changes": [{"at": 1}, {"at": 2, "windows": [{"id": 3, "pid": -1}]}]})",
         "changes[1].windows[0]: \"pid\" -1 is not a whole number from 0 to 2147483647"},
        {"huge layer", R"({"windows": [{"id": 3, "layer": 1e20}]})",
         "windows[0]: \"layer\" 1e+20 is not a whole number from -2147483648 to 2147483647"},
        {"text for a size", R"({"windows": [{"id": 3, "width": "wide"}]})",
         "windows[0]: \"width\" is not a number"},
        {"a window that is not an object", R"({"windows": [3]})", "windows[0]: not an object"},
        {"windows that are not a list", R"({"windows": {"id": 3}})", "windows: not a list"},
        {"text for a time", R"({"changes": [{"at": "soon"}]})", "changes[0]: \"at\" is not a number"},
        {"syntax error", "{\n  \"windows\": [\n    {\"id\": 3,}\n  ]\n}",
         "line 3, column 15: object is missing after a comma"},
        {"not an object", "[1, 2]", "not a JSON object"},
    };
    // Each case has its own string for the reason, so a message left from the case before cannot
    // make this one pass.
    for (const auto& c : cases) {
        QString why;
        EXPECT_FALSE(parseWindowScript(c.json, &why)) << c.name;
        EXPECT_EQ(why.toStdString(), c.message) << c.name;
    }
}

// Both ends of each range are inclusive. The first window takes the highest id and pid with the
// lowest layer, the second the lowest id and pid with the highest layer.
TEST(WindowScript, TheExtremesOfEachRangeAreKept) {
    QString why;
    const auto steps = parseWindowScript(
        R"({"windows": [{"id": 4294967295, "pid": 2147483647, "layer": -2147483648},
                        {"id": 0, "pid": 0, "layer": 2147483647}]})",
        &why);
    ASSERT_TRUE(steps) << why.toStdString();
    const auto& w = *steps->at(0).windows;
    EXPECT_EQ(w[0].number, 4294967295u);
    EXPECT_EQ(w[0].ownerPid, 2147483647);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the plain negative
    // literal would have a wider type.
    EXPECT_EQ(w[0].layer, -2147483647 - 1);
    EXPECT_EQ(w[1].number, 0u);
    EXPECT_EQ(w[1].layer, 2147483647);
}
