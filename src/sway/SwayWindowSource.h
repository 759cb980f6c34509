#pragma once

#include "I3Ipc.h"
#include "SwayTree.h"
#include "SwayVersion.h"

#include "windows/ScreenMapping.h"
#include "windows/WinInfo.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QObject;

namespace snihoviia {

// The window list of sway and other compositors speaking the i3 IPC protocol: every
// window, native Wayland and XWayland alike, from get_tree; the compositor's window,
// workspace and output events call the change callback. All talk with the compositor
// happens on a thread of the source's own, so that a compositor that stalls, dribbles
// or floods its socket never holds up a frame: a read hands out the last tree that
// thread got and asks it for a fresh one. A compositor that does not answer within
// replyTimeoutMs, went away or sent more than maxReplyBytes is a failed read; the
// source connects anew, at most once a second. The button state comes from `pointer`
// (XWayland's). Used from the main thread.
class SwayWindowSource : public WindowSource {
public:
    SwayWindowSource(QByteArray socketPath, WindowSource* pointer);
    ~SwayWindowSource() override;
    SwayWindowSource(const SwayWindowSource&) = delete;
    SwayWindowSource& operator=(const SwayWindowSource&) = delete;

    // Waits up to `seconds` for the first tree (at the start, before any frame);
    // whether one came.
    bool waitForList(double seconds);
    // Whether the last attempt to talk to the compositor got through.
    bool isConnected() const;
    void setScreens(std::vector<ScreenMapping> screens);
    // The compositor's get_version as it answered on connecting; nothing before that,
    // or when the reply is no version.
    std::optional<IpcVersion> version() const;

    std::optional<std::vector<RawWindow>> readWindows() override;
    bool leftButtonDown() override { return pointer_ && pointer_->leftButtonDown(); }
    double uptime() override { return monotonicNow(); }
    DesktopState desktop() const override { return desktop_; }
    void setOnChange(std::function<void()> onChange) override;

    static constexpr int replyTimeoutMs = 500;
    static constexpr double reconnectInterval = 1.0;
    // A tree of several hundred windows is some hundred kilobytes; a reply far larger
    // is refused unread.
    static constexpr uint32_t maxReplyBytes = 2u << 20;
    // Trees are read at most this often after events, and the thread rests at least
    // twice as long as the last read took, so that a costly tree takes no whole core.
    static constexpr double minReadInterval = 0.05;

private:
    void run();
    bool connectRequests();
    void subscribe();
    void readTree();
    void fail();
    void waitForWork(double until);
    void notifyChange();

    QByteArray path_;
    WindowSource* pointer_;
    std::function<void()> onChange_;
    DesktopState desktop_;
    // Lives on the main thread: the worker's word of a change arrives through it.
    std::unique_ptr<QObject> context_;

    // The worker's own.
    i3ipc::Connection requests_;
    i3ipc::Connection events_;
    double lastAttempt_ = -1e9, lastSubscribe_ = -1e9, nextRead_ = 0;

    // Shared with the worker, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable published_;
    std::vector<ScreenMapping> screens_;
    std::optional<SwayLayout> layout_; // none while the compositor does not answer
    std::optional<IpcVersion> version_;
    int64_t reads_ = 0;                // trees read so far
    bool wantEvents_ = false;
    bool stop_ = false;

    std::atomic<bool> wanted_{true};
    std::atomic<bool> connected_{false};
    int wake_ = -1;      // eventfd: a read wanted, or events
    int interrupt_ = -1; // eventfd: stop, which also breaks off a wait for a reply
    std::thread worker_;
};

} // namespace snihoviia
