#pragma once

#include "overlay/Overlay.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

namespace snihoviia {

class Settings;
class WindowTracker;
class X11WindowSource;

// The program's single top-level object: one overlay per screen, rebuilt when the
// screens change, shown and animated as the settings, sleep and the compositing
// manager allow, and the diagnostic switches that act on the running program.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(Settings& settings, WindowTracker& tracker, X11WindowSource& source);
    ~AppDelegate() override;

    // The start-up after the exiting switches: overlays, observers, diagnostics.
    void start(const QStringList& args);

    void rebuildWindows();
    void applyState();
    void screensChanged();
    void exposureChanged(Overlay* overlay, bool exposed);
    void wentToSleep();
    void wokeUp();
    void spaceChanged();

    void runDebugOptions(const QStringList& args);
    void snapshot(const QString& path);

    const std::vector<std::unique_ptr<Overlay>>& overlays() const { return overlays_; }
    // Decorations wanted and not asleep; the overlays show only with a compositor too.
    bool decorating() const;

private:
    void watchScreens();
    void checkCompositor();
    void warnNoCompositor();

    Settings& settings_;
    WindowTracker& tracker_;
    X11WindowSource& source_;
    std::vector<std::unique_ptr<Overlay>> overlays_;
    bool asleep_ = false;
    bool composited_ = true;
    QTimer compositorTimer_;
    QTimer rebuildSoon_;
    QTimer debugTimer_;
};

} // namespace snihoviia
