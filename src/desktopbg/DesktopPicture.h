#pragma once

#include "BackgroundKeeper.h"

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
// never holds up the frames. Main thread only.
class DesktopPicture : public QObject {
    Q_OBJECT
public:
    explicit DesktopPicture(Settings& settings);
    // Waits for what is under way on the desktop (putting its background back, above all).
    ~DesktopPicture() override;

    // Which desktop draws the desktop window now, if one whose background we can set does.
    static QString drawingDesktop();
    // Whether a desktop we can set draws the desktop window now (whether it takes the
    // picture is known once it has been asked: refused() tells).
    bool available();
    // Shows the photo at `location` prepared for `pixels`; returns at once. The same
    // photo at the same size asked for again does nothing.
    void show(const QUrl& location, QSize pixels);
    // Puts the user's own background back, also one left by an earlier run that did
    // not, and drops a picture still being prepared; returns at once.
    void restore();
    // The folder of the prepared pictures.
    static QString folder();
    // Where the user's background is kept between runs.
    static QString storePath();

signals:
    // The desktop did not take the picture: show it some other way. `forNow`: it could
    // not be asked yet (a desktop just started), it may take one later.
    void refused(bool forNow);
    // The desktop was left as it is because the user's background could not be kept
    // (`why`, in words), or the picture's file could not be written (`picture`); once a run.
    void unkept(bool picture, const QString& why);

private:
    void prepared(std::int64_t token, const QString& file, const QString& error);
    // Runs `job` on the desktop's thread, after the jobs before it.
    void onDesktopThread(std::function<void()> job);
    QStringList kindsHere() const;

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
