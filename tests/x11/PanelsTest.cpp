// The program among panels, full-screen windows and window managers that stack
// differently, judged by screenshots: one desktop start per manager serves all checks.
#include "harness/Desktop.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace snihoviia {
namespace {

using test::Desktop;
using test::snowShare;
using test::stripAbove;
using test::waitFor;

struct ManagerCase {
    const char* name;
    std::vector<std::string> windowManager;
    bool picom = true;         // false: the manager composites by itself
    bool frameExtents = true;
    std::string restart;       // how the manager restarts in place, if it can
};

void PrintTo(const ManagerCase& c, std::ostream* os) { *os << c.name; }

bool installed(const std::string& program) {
    return std::system(("command -v '" + program + "' >/dev/null 2>&1").c_str()) == 0;
}

// A light-grey dock with a strut along the whole bottom edge: trayer, 28 px high.
const QRect panel(0, 772, 1280, 28);
bool panelGrey(QRgb p) { return std::abs(qGray(p) - 0xdc) <= 6; }

class ManagerTest : public ::testing::TestWithParam<ManagerCase> {
protected:
    static Desktop::Options options() {
        Desktop::Options o;
        o.windowManager = GetParam().windowManager;
        o.compositor = GetParam().picom;
        o.frameExtents = GetParam().frameExtents;
        return o;
    }
    void SetUp() override {
        for (const std::string& p : {GetParam().windowManager.front(), std::string("trayer")})
            if (!installed(p)) GTEST_SKIP() << p << " is not installed";
        desk = std::make_unique<Desktop>(options());
        ASSERT_TRUE(desk->ready()) << desk->dir().toStdString();
    }
    pid_t startSnow() {
        const std::string config = desk->dir().toStdString() + "/config";
        std::filesystem::create_directories(config + "/snihoviia");
        std::ofstream(config + "/snihoviia/snihoviia.ini")
            << "[General]\nrate=100\ngarlands=false\nfir=false\n";
        return desk->spawn({SNIHOVIIA_BINARY, "--prefill", "--debug"},
                           {{"XDG_CONFIG_HOME", config}, {"QT_QPA_PLATFORM", ""}}, "snow.log");
    }
    QString log() const {
        QFile f(desk->dir() + "/snow.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void save(const QImage& shot, const char* name) {
        shot.save(desk->dir() + "/" + GetParam().name + "-" + name + ".png");
    }
    // Flakes over the inside of a dark window of ours.
    bool snowOver(xcb_window_t w) {
        const auto f = desk->frameOf(w);
        if (!f) return false;
        const QRect inside = f->adjusted(12, 40, -12, -12);
        return waitFor([&] { return snowShare(desk->screenshot(), inside) > 0.0005; }, 10);
    }
    // The root's child that holds `w`.
    xcb_window_t topLevelOf(xcb_window_t w) {
        xcb_connection_t* c = desk->connection();
        for (int depth = 0; depth < 8; ++depth) {
            xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            if (!t) return XCB_NONE;
            const xcb_window_t parent = t->parent;
            std::free(t);
            if (parent == desk->root()) return w;
            w = parent;
        }
        return XCB_NONE;
    }
    std::unique_ptr<Desktop> desk;
};

TEST_P(ManagerTest, SnowBetweenWindowsAndPanelsAndClearOfFullScreen) {
    desk->spawn({"trayer", "--edge", "bottom", "--widthtype", "percent", "--width", "100",
                 "--height", "28", "--SetDockType", "true", "--SetPartialStrut", "true",
                 "--transparent", "true", "--alpha", "0", "--tint", "0xdcdcdc"},
                {}, "trayer.log");
    QImage shot;
    const bool shown = waitFor(
        [&] {
            shot = desk->screenshot();
            return panelGrey(shot.pixel(40, 790));
        },
        15);
    save(shot, "panel");
    ASSERT_TRUE(shown) << "the panel did not show: " << std::hex << shot.pixel(40, 790);
    auto clickable = Desktop::plan(QRect(200, 150, 500, 300));
    clickable.selectButtons = true;
    const xcb_window_t target = desk->openWindow(clickable);
    startSnow();

    // The drift lies on the panel's top edge, and the tray icon is docked in the
    // panel: its blue core shows on the light grey.
    const QRect onEdge(0, panel.top() - 5, panel.width(), 5);
    auto rimInPanel = [](const QImage& img) {
        for (int y = panel.top(); y <= panel.bottom(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 120) return true;
        return false;
    };
    EXPECT_TRUE(waitFor(
        [&] {
            shot = desk->screenshot();
            return snowShare(shot, onEdge) > 0.8 && rimInPanel(shot);
        },
        12))
        << "on the edge " << snowShare(shot, onEdge) << ", icon " << rimInPanel(shot) << "\n"
        << log().toStdString();
    save(shot, "drift");

    // While snow falls, the panel stays as it was: flakes pass behind it.
    const QImage first = desk->screenshot();
    bool fell = false, panelKept = true;
    waitFor(
        [&] {
            const QImage now = desk->screenshot();
            fell = fell || now.copy(0, 0, 1280, 700) != first.copy(0, 0, 1280, 700);
            panelKept = panelKept && now.copy(panel) == first.copy(panel);
            return false;
        },
        1.5);
    EXPECT_TRUE(fell) << "no snow fell";
    EXPECT_TRUE(panelKept) << "something was drawn over the panel";

    // A window opened now still gets snow over it; a click reaches the one below.
    const xcb_window_t later = desk->openWindow(QRect(720, 120, 420, 280));
    EXPECT_TRUE(snowOver(later)) << "no snow over a window opened later";
    const QRect t = *desk->frameOf(target);
    ASSERT_EQ(desk->run({"xdotool", "mousemove", std::to_string(t.center().x()),
                         std::to_string(t.center().y()), "click", "1"}),
              0);
    EXPECT_TRUE(waitFor([&] { return desk->sawButtonPress(target); }, 5)) << "the click was caught";

    // Full screen: no snow at all on that screen; back, with the drift as it was.
    // (marco keeps docks above a full-screen window, and with them the tray icon.)
    const QRect aboveThePanel(0, 0, 1280, panel.top());
    const std::string id = std::to_string(later);
    ASSERT_EQ(desk->run({"wmctrl", "-i", "-r", id, "-b", "add,fullscreen"}), 0);
    EXPECT_TRUE(waitFor(
        [&] {
            shot = desk->screenshot();
            return snowShare(shot, aboveThePanel) == 0;
        },
        8))
        << "snow over the full-screen window: " << snowShare(shot, aboveThePanel);
    save(shot, "fullscreen");
    ASSERT_EQ(desk->run({"wmctrl", "-i", "-r", id, "-b", "remove,fullscreen"}), 0);
    EXPECT_TRUE(waitFor([&] { return snowShare(desk->screenshot(), onEdge) > 0.8; }, 5))
        << "the drift did not come back";

    if (!GetParam().restart.empty()) {
        // The restarted manager frames every window anew, above the overlay.
        const xcb_window_t frame = topLevelOf(later);
        ASSERT_EQ(desk->run({"sh", "-c", GetParam().restart}), 0);
        ASSERT_TRUE(waitFor([&] { return topLevelOf(later) != frame && desk->frameOf(later); }, 10))
            << "the manager did not frame the window again";
        // i3 restacks its new frames a moment after framing; watch that long, so the
        // snow seen next is seen after that.
        waitFor([] { return false; }, 2.5);
        EXPECT_TRUE(snowOver(later)) << "no snow after the manager restarted";
        save(desk->screenshot(), "restarted");
    }
}

std::string i3Config() {
    const std::string path = std::filesystem::temp_directory_path() / "snihoviia-i3-test.conf";
    // No bar of its own: the panel is trayer, docked by i3 at the bottom.
    std::ofstream(path) << "# i3 config file (v4)\nfont pango:monospace 9\nfocus_follows_mouse no\n";
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Managers, ManagerTest,
    ::testing::Values(ManagerCase{"openbox", {"openbox"}, true, true, ""},
                      ManagerCase{"marco", {"marco", "--composite", "--replace"}, false, true, ""},
                      ManagerCase{"i3", {"i3", "-c", i3Config()}, true, false, "i3-msg restart"},
                      ManagerCase{"xfwm4", {"xfwm4", "--compositor=on"}, false, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace snihoviia
