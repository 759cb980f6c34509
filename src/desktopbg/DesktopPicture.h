#pragma once

#include "BackgroundKeeper.h"
#include "wallpaper/WallpaperPlacement.h"

#include <QObject>
#include <QSize>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <memory>
#include <optional>

namespace snihoviia {

class Settings;

// The wallpaper shown through the background of the desktop that draws the desktop
// window (xfdesktop, caja, nemo-desktop, pcmanfm-qt, plasmashell, GNOME's desktop
// icons): there nothing of ours could go between that background and the icons. The
// photo is prepared on the shared thread pool and written as a PNG under our data
// folder, a file the desktop can read; the user's own background is kept meanwhile and
// always put back. Every call on a desktop's settings service (xfconf, dconf, Plasma's
// shell) runs on a thread of its own, one after the other, so that a stalled service
// never holds up the frames. One picture for every screen: prepared for the one with
// the most pixels, so that none is shown enlarged; the desktop crops it to the others.
// Main thread only.
class DesktopPicture : public QObject, public DesktopWallpaper {
    Q_OBJECT
public:
    explicit DesktopPicture(Settings& settings);
    // Waits for what is under way on the desktop (putting its background back, above all).
    ~DesktopPicture() override;

    // Which desktop draws the desktop window now, if one whose background we can set does.
    QString drawingDesktop() override;
    // Whether a desktop we can set draws the desktop window now (whether it takes the
    // picture is known once it has been asked: onRefused tells).
    bool available() override;
    // Shows the photo at `location` prepared for the largest screen; returns at once.
    // The same photo at the same size asked for again does nothing.
    void show(const QUrl& location) override;
    // Puts the user's own background back, also one left by an earlier run that did
    // not, and drops a picture still being prepared; returns at once.
    void restore() override;
    // The folder of the prepared pictures.
    static QString folder();
    // Where the user's background is kept between runs.
    static QString storePath();

private:
    void prepared(std::int64_t token, const QString& file, const QString& error);
    // Runs `job` on the desktop's thread, after the jobs before it.
    void onDesktopThread(std::function<void()> job);
    QStringList kindsHere() const;
    static QString drawingNow();

    BackgroundKeeper keeper_; // on the desktop's thread only
    QThread thread_;
    QObject* context_;        // lives on thread_
    std::int64_t token_ = 0;
    std::optional<std::pair<QUrl, QSize>> wanted_;
    QStringList shownKinds_;  // the desktops shown through in this run
    bool toldUnkept_ = false;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

} // namespace snihoviia
