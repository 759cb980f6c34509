#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace snihoviia {

// Switches of the virtual desktop: changes of _NET_CURRENT_DESKTOP on the root window,
// read over an X connection of our own (selecting property changes on Qt's own
// connection would replace the events Qt asked for). Costs nothing while no property
// of the root window changes. Without a display it does nothing.
class DesktopWatcher : public QObject {
    Q_OBJECT
public:
    // `display` as for XOpenDisplay; nullptr means $DISPLAY.
    explicit DesktopWatcher(const char* display = nullptr);
    ~DesktopWatcher() override;

    bool isConnected() const;

signals:
    void desktopChanged();

private:
    void readEvents();

    struct Impl;
    std::unique_ptr<Impl> d_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace snihoviia
