/*
 * Turns a menu into plain entries that tests can compare and print, and prepares the services,
 * photos and fakes a controller is built from. The constructor fills `services`, a test may then
 * change them, and make() hands them to a new controller. Photos and wallpaper logs belong to the
 * fixture, so a test can read a window's log after that window is gone.
 */
#include "AppFixture.h"

#include "fireplace/Timers.h"

#include <QFile>

#include <ostream>

namespace snihoviia::test {

std::vector<Entry> entries(const QMenu& menu) {
    std::vector<Entry> out;
    for (QAction* a : menu.actions()) {
        // Recorded as unchecked and enabled whatever the action itself says, so it equals an Entry
        // made from "-" alone.
        if (a->isSeparator()) out.push_back({QStringLiteral("-"), false, true});
        else out.push_back({a->text(), a->isChecked(), a->isEnabled()});
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << '{' << e.title.toStdString() << (e.checked ? " on" : " off")
              << (e.enabled ? "" : " disabled") << '}';
}

QAction* find(const QMenu& menu, const QString& title) {
    for (QAction* a : menu.actions())
        if (a->text() == title) return a;
    return nullptr;
}

QMenu* submenu(const QMenu& menu, const QString& title) {
    QAction* a = find(menu, title);
    return a ? a->menu() : nullptr;
}

AppTest::AppTest() {
    services.compositorRunning = [] { return true; };
    services.makeFireplace = [] {
        FireplaceServices f;
        f.renderLoop = [] { return Fireplace::makeLoop(0.25, 8000, 7); };
        f.openOutput = [](int) { return std::make_unique<SilentOutput>(); };
        f.timers = makeQtTimers();
        return std::make_unique<Fireplace>(std::move(f));
    };
    // Handed out by reference, so photos changed after make() show in the next menu build.
    services.photos = [this]() -> const std::vector<Photo>& { return photos; };
    services.makeWallpaper = [this](QScreen* s) {
        auto log = std::make_shared<WallpaperLog>();
        log->screen = s;
        madeWallpapers.push_back(log);
        return std::unique_ptr<WallpaperScreen>(std::make_unique<FakeWallpaper>(log));
    };
    services.quit = [this] { ++quits; };
    services.statusItem = false;
    services.observers = false;
    addPhoto(QStringLiteral("forest.jpg"), QStringLiteral("Ліс"));
    addPhoto(QStringLiteral("village.jpg"), QStringLiteral("Село"));
}

// The controller goes first, while the settings, tracker, photos and logs it works with still
// exist.
AppTest::~AppTest() { app.reset(); }

void AppTest::addPhoto(const QString& name, const QString& title) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // The file only has to exist; nothing here decodes it.
    if (f.open(QIODevice::WriteOnly)) f.write("not really a picture");
    photos.push_back({QStringLiteral("photo:") + name, title, QStringLiteral("Автор ") + title,
                      QStringLiteral("CC0"), QString(), QUrl::fromLocalFile(path)});
}

AppDelegate& AppTest::make() {
    app = std::make_unique<AppDelegate>(settings, tracker, services);
    return *app;
}

} // namespace snihoviia::test
