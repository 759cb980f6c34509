#pragma once

#include "main/AppDelegate.h"

#include "fireplace/AudioOutput.h"
#include "fireplace/Fireplace.h"
#include "windows/ScriptedWindowSource.h"
#include "windows/WindowTracker.h"
#include "settings/Settings.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace snihoviia::test {

// What a fake wallpaper window was asked; outlives the window.
struct WallpaperLog {
    QScreen* screen = nullptr;
    std::optional<QUrl> shown;
    int shows = 0;
    bool closed = false;
};

// A wallpaper window that only notes what it was asked.
class FakeWallpaper : public WallpaperScreen {
public:
    explicit FakeWallpaper(std::shared_ptr<WallpaperLog> log) : log_(std::move(log)) {}
    std::optional<QUrl> current() const override { return log_->shown; }
    void show(const std::optional<QUrl>& location) override {
        log_->shown = location;
        ++log_->shows;
    }
    void close() override { log_->closed = true; }

private:
    std::shared_ptr<WallpaperLog> log_;
};

// An audio device that takes the loop and plays nothing.
class SilentOutput : public AudioOutput {
public:
    void start(std::shared_ptr<LoopSource>, std::function<void()>) override {}
    bool playing() const override { return true; }
    bool failed() const override { return false; }
};

// One menu entry as a test reads it.
struct Entry {
    QString title; // "-" for a separator
    bool checked = false;
    bool enabled = true;
    bool operator==(const Entry&) const = default;
};
std::vector<Entry> entries(const QMenu& menu);
std::ostream& operator<<(std::ostream& os, const Entry& e);
QAction* find(const QMenu& menu, const QString& title);
QMenu* submenu(const QMenu& menu, const QString& title);

// The controller over memory-only settings, a scripted window list, a fireplace
// that renders a short loop for a silent device, fake wallpaper windows and two
// photos whose files exist; start() is not called unless a test does.
class AppTest : public ::testing::Test {
protected:
    AppTest();
    ~AppTest() override;

    // Builds the controller; tests may change `services` first.
    AppDelegate& make();
    AppServices services;
    void addPhoto(const QString& name, const QString& title);

    QTemporaryDir dir;
    Settings settings;
    ScriptedWindowSource source;
    WindowTracker tracker{&source, 1};
    std::vector<Photo> photos;
    std::vector<std::shared_ptr<WallpaperLog>> madeWallpapers; // every window ever made
    int quits = 0;
    std::unique_ptr<AppDelegate> app;
};

} // namespace snihoviia::test
