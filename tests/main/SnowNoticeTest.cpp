// What keeps the snow or the icon away is told where the user looks: the tray
// tooltip at once, a desktop notification once per run and hindrance.
#include "AppFixture.h"

#include "tray/StatusItem.h"

#include <QTemporaryDir>
#include <QTest>

namespace snihoviia::test {
namespace {

class SnowNoticeTest : public AppTest {
protected:
    SnowNoticeTest() {
        services.statusItem = true;
        services.notify = [this](const Notice& n) { told.push_back(n); };
    }
    AppDelegate& start(int delayMs = 0) {
        make();
        app->noticeDelayMs = delayMs;
        app->start({});
        return *app;
    }
    QString toolTip() const { return app->statusItem()->tray().toolTip(); }
    bool waitForNotices(std::size_t n) {
        return QTest::qWaitFor([&] { return told.size() >= n; }, 3000);
    }

    std::vector<Notice> told;
};

TEST_F(SnowNoticeTest, EachHindranceIsToldOnceAndStandsInTheToolTip) {
    struct Case {
        const char* what;
        bool composited, allowed, trayShown;
        const char* toolTip; // the line under the name; "" for none
        const char* summary; // the one notice; "" for none
        const char* body;    // … and a part of its text
    } cases[] = {
        {"all is well", true, true, true, "", "", ""},
        {"no compositing manager", false, true, true, "Сніг не видно: не працює композитний менеджер вікон",
         "Сніговія: сніг не видно", "запустіть композитор"},
        {"a compositor that would give the overlays every click", true, false, true,
         "Сніг і гірлянди вимкнено: тут вони забирали б клацання у вікон", "Сніговія: сніг і гірлянди вимкнено",
         "Цей XWayland (22.1.9) віддає"},
        // Without a compositor too, the overlays' bar is the news: no compositor would help.
        {"both", false, false, true, "Сніг і гірлянди вимкнено: тут вони забирали б клацання у вікон",
         "Сніговія: сніг і гірлянди вимкнено", "Камін"},
        {"no tray", true, true, false, "", "Сніговія: значка не видно", "запустити Сніговію ще раз"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        told.clear();
        services.compositorRunning = [c] { return c.composited; };
        services.overlaysAllowed = c.allowed;
        services.overlaysBarredWhy = c.allowed ? QString() : QStringLiteral("Цей XWayland (22.1.9) віддає …");
        services.trayShown = [c] { return c.trayShown; };
        start();
        // The tooltip says it at once; the notice waits for the session to settle.
        EXPECT_EQ(toolTip().toStdString(), std::string("Сніговія") + (*c.toolTip ? "\n" : "") + c.toolTip);
        EXPECT_TRUE(told.empty());
        if (*c.summary) {
            ASSERT_TRUE(waitForNotices(1));
            EXPECT_EQ(told[0].summary, QString::fromUtf8(c.summary));
            EXPECT_TRUE(told[0].body.contains(QString::fromUtf8(c.body))) << told[0].body.toStdString();
        }
        // Once per run: the state applied again, snow off and on.
        QTest::qWait(20);
        app->applyState();
        app->toggleEnabled();
        app->toggleEnabled();
        QTest::qWait(20);
        EXPECT_EQ(told.size(), *c.summary ? 1u : 0u);
        app.reset();
    }
}

TEST_F(SnowNoticeTest, SnowSwitchedOffNeedsNoWordAndACompositorLostLaterIsToldThen) {
    bool composited = true;
    services.compositorRunning = [&] { return composited; };
    start(0);
    QTest::qWait(20);
    EXPECT_EQ(toolTip(), QStringLiteral("Сніговія"));
    EXPECT_TRUE(told.empty());

    // Switched off by the user: nothing is missing.
    settings.setEnabled(false);
    settings.setGarlands(false);
    settings.setFir(false);
    app->applyState();
    composited = false;
    // Asked every second where nothing tells of the compositor.
    QTest::qWait(1500);
    EXPECT_EQ(toolTip(), QStringLiteral("Сніговія"));
    EXPECT_TRUE(told.empty());

    app->toggleEnabled();
    EXPECT_TRUE(toolTip().contains("Сніг не видно")) << toolTip().toStdString();
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(told[0].summary, QStringLiteral("Сніговія: сніг не видно"));
}

// GNOME without its Shell extension: once per login session (a mark in the runtime
// folder), with the button that turns the extension on; allowed later, the bar lifts.
TEST_F(SnowNoticeTest, ABarToldOncePerSessionCarriesItsButtonAndLiftsWhenAllowed) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QStringList pressed;
    services.overlaysAllowed = false;
    services.overlaysBarredWhy = QStringLiteral("У GNOME під Wayland …");
    services.overlaysBarredActions = {{QStringLiteral("enable"), QStringLiteral("Увімкнути розширення")}};
    services.overlaysBarredAction = [&](const QString& key) { pressed << key; };
    services.overlaysBarredMark = runtime.filePath(QStringLiteral("told"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        told.clear();
        start();
        QTest::qWait(50);
        EXPECT_TRUE(toolTip().contains("Сніг і гірлянди вимкнено")) << toolTip().toStdString();
        if (run == 0) {
            ASSERT_TRUE(waitForNotices(1));
            ASSERT_EQ(told[0].actions.size(), 1u);
            EXPECT_EQ(told[0].actions[0].second, QStringLiteral("Увімкнути розширення"));
            ASSERT_TRUE(told[0].onAction);
            told[0].onAction(QStringLiteral("enable"));
            EXPECT_EQ(pressed, QStringList{QStringLiteral("enable")});
            app->setOverlaysAllowed(true, {});
            EXPECT_EQ(toolTip(), QStringLiteral("Сніговія"));
        } else {
            // The next run of the same session says nothing.
            EXPECT_TRUE(told.empty());
        }
        app.reset();
    }
}

} // namespace
} // namespace snihoviia::test
