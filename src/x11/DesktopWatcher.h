#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace snihoviia {

// Switches of the virtual desktop (changes of _NET_CURRENT_DESKTOP on the root window)
// and a compositing manager coming or going (the owner of _NET_WM_CM_S<n> changing,
// through XFixes), read over an X connection of our own: selecting events on Qt's
// own connection would replace the ones Qt asked for. Costs nothing while neither
// happens. Without a display it does nothing.
class DesktopWatcher : public QObject {
    Q_OBJECT
public:
    // `display` as for XOpenDisplay; nullptr means $DISPLAY.
    explicit DesktopWatcher(const char* display = nullptr);
    ~DesktopWatcher() override;

    bool isConnected() const;
    // Whether compositorChanged() will come (the server has XFixes).
    bool watchesCompositor() const;

signals:
    void desktopChanged();
    void compositorChanged();
    // A compositing manager took the selection, the first or one replacing another.
    void compositorTookOver();
    // The window manager's list of windows changed (_NET_CLIENT_LIST).
    void clientsChanged();

private:
    void readEvents();

    struct Impl;
    std::unique_ptr<Impl> d_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace snihoviia
