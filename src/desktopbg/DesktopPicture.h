#pragma once

#include "BackgroundKeeper.h"
#include "wallpaper/WallpaperPlacement.h"

#include <QObject>
#include <QSize>
#include <QUrl>

#include <memory>
#include <optional>

class QDir;

namespace snihoviia {

class Settings;

// The wallpaper shown through the background of the desktop that draws the desktop
// window (xfdesktop, caja, nemo-desktop, pcmanfm-qt, plasmashell, GNOME's desktop
// icons): there nothing of ours could go between that background and the icons. The
// photo is prepared on the shared thread pool and written as a PNG under our data
// folder, a file the desktop can read; the user's own background is kept in our
// settings meanwhile and always put back. One picture for every screen: prepared for
// the one with the most pixels, so that none is shown enlarged; the desktop crops it to
// the others. Main thread only.
class DesktopPicture : public QObject, public DesktopWallpaper {
    Q_OBJECT
public:
    explicit DesktopPicture(Settings& settings);
    ~DesktopPicture() override;

    // Which desktop draws the desktop window now, if one whose background we can set does.
    QString drawingDesktop() override;
    // Whether the desktop window's desktop takes our picture now: one is there and its
    // own background can be read, so that it can be put back.
    bool available() override;
    // Shows the photo at `location` prepared for the largest screen; returns at once.
    // The same photo at the same size asked for again does nothing. `onRefused` is
    // called when the desktop does not take it.
    void show(const QUrl& location) override;
    // Puts the user's own background back now, also one left by an earlier run that did
    // not, and drops a picture still being prepared.
    void restore() override;
    // The folder of the prepared pictures.
    static QString folder();

private:
    void prepared(std::int64_t token, const QString& file);
    void removeFiles(const QString& keep);

    Settings& settings_;
    BackgroundKeeper keeper_;
    std::int64_t token_ = 0;
    std::optional<std::pair<QUrl, QSize>> wanted_;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

} // namespace snihoviia
