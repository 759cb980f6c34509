// What get_version replies say of the compositor, and which sways give X windows
// every click over them.
#include "sway/SwayVersion.h"

#include <gtest/gtest.h>

namespace snihoviia {
namespace {

// Runs raw get_version payloads through parseIpcVersion, compares each parsed field with its row,
// then asks givesXWindowsEveryClick about the parsed version. Refused rows end at the parse. The
// table expects true only for sway below 1.9: the i3 variant at 1.7 gives false, and so does sway
// 1.10, which a comparison of versions as text would put before 1.9.
TEST(SwayVersion, RepliesAreReadOnlyWhenWholeAndOldSwaysAreTold) {
    struct Case {
        const char* what;
        QByteArray reply;
        bool parses;
        // These defaults let a refused row stop after parses, since the loop never compares its
        // remaining fields.
        bool sway = false;
        int major = 0, minor = 0, patch = 0;
        bool takesClicks = false;
    } cases[] = {
        // As sway 1.7 on Debian 12 sends it.
        {"sway 1.7", R"({"human_readable": "1.7", "variant": "sway", "major": 1, "minor": 7, "patch": 0,
                         "loaded_config_file_name": "\/tmp\/sway.conf"})",
         true, true, 1, 7, 0, true},
        {"sway 1.8.1", R"({"variant":"sway","major":1,"minor":8,"patch":1})", true, true, 1, 8, 1, true},
        {"sway 0.15", R"({"variant":"sway","major":0,"minor":15,"patch":2})", true, true, 0, 15, 2, true},
        {"sway 1.9", R"({"variant":"sway","major":1,"minor":9,"patch":0})", true, true, 1, 9, 0, false},
        {"sway 1.10", R"({"variant":"sway","major":1,"minor":10,"patch":0})", true, true, 1, 10, 0, false},
        {"sway 2.0", R"({"variant":"sway","major":2,"minor":0,"patch":0})", true, true, 2, 0, 0, false},
        {"i3 (no variant)", R"j({"human_readable":"4.22 (2023-01-02)","major":4,"minor":22,"patch":0})j", true,
         false, 4, 22, 0, false},
        {"another variant", R"({"variant":"i3","major":1,"minor":7,"patch":0})", true, false, 1, 7, 0, false},
        {"not JSON", "i3-ipc", false},
        {"an array", R"([1,7,0])", false},
        {"no minor", R"({"variant":"sway","major":1,"patch":0})", false},
        {"minor as text", R"({"variant":"sway","major":1,"minor":"7","patch":0})", false},
        {"negative", R"({"variant":"sway","major":1,"minor":-7,"patch":0})", false},
        {"fraction", R"({"variant":"sway","major":1,"minor":7.5,"patch":0})", false},
        {"huge", R"({"variant":"sway","major":1e300,"minor":7,"patch":0})", false},
    };
    for (const Case& c : cases) {
        const auto v = parseIpcVersion(c.reply);
        // An ASSERT, so a row that parses when it should not, or the reverse, ends the whole test
        // before its fields are compared.
        ASSERT_EQ(v.has_value(), c.parses) << c.what;
        if (!v) continue;
        EXPECT_EQ(v->sway, c.sway) << c.what;
        EXPECT_EQ(v->major, c.major) << c.what;
        EXPECT_EQ(v->minor, c.minor) << c.what;
        EXPECT_EQ(v->patch, c.patch) << c.what;
        // Asked of replies that are not from sway as well, so the variant has to count and not
        // just the numbers.
        EXPECT_EQ(givesXWindowsEveryClick(*v), c.takesClicks) << c.what;
    }
}

} // namespace
} // namespace snihoviia
