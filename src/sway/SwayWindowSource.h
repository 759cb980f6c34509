#pragma once

#include "I3Ipc.h"
#include "SwayVersion.h"

#include "windows/ScreenMapping.h"
#include "windows/WinInfo.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace snihoviia {

// The window list of sway and other compositors speaking the i3 IPC protocol: every
// window, native Wayland and XWayland alike, from get_tree; the compositor's window,
// workspace and output events call the change callback. A compositor that does not
// answer or went away is a failed read; the source connects anew, at most once a
// second. The button state comes from `pointer` (XWayland's). Main thread only.
class SwayWindowSource : public WindowSource {
public:
    SwayWindowSource(QByteArray socketPath, WindowSource* pointer);
    ~SwayWindowSource() override;
    SwayWindowSource(const SwayWindowSource&) = delete;
    SwayWindowSource& operator=(const SwayWindowSource&) = delete;

    // Whether the last attempt to talk to the compositor got through.
    bool isConnected() const { return requests_.isOpen(); }
    void setScreens(std::vector<ScreenMapping> screens) { screens_ = std::move(screens); }
    // The compositor's get_version; nothing when it does not answer or the reply is no version.
    std::optional<IpcVersion> version();

    std::optional<std::vector<RawWindow>> readWindows() override;
    bool leftButtonDown() override { return pointer_ && pointer_->leftButtonDown(); }
    double uptime() override { return monotonicNow(); }
    DesktopState desktop() const override { return desktop_; }
    void setOnChange(std::function<void()> onChange) override;

    static constexpr int replyTimeoutMs = 500;
    static constexpr double reconnectInterval = 1.0;

private:
    bool connect();
    void subscribe();
    void eventsArrived();

    QByteArray path_;
    WindowSource* pointer_;
    std::vector<ScreenMapping> screens_;
    i3ipc::Connection requests_;
    i3ipc::Connection events_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onChange_;
    DesktopState desktop_;
    double lastAttempt_ = -1;
};

} // namespace snihoviia
