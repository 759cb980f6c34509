#pragma once

#include "harness/Desktop.h"

#include <QImage>
#include <QString>

#include <xcb/xcb.h>

#include <map>
#include <string>
#include <vector>

namespace snihoviia::test {

// The wallpaper_host program on a test desktop, driven through its command pipe.
class HostDriver {
  public:
    explicit HostDriver(Desktop& desk, const std::map<std::string, std::string>& env = {});
    ~HostDriver();
    HostDriver(const HostDriver&) = delete;
    HostDriver& operator=(const HostDriver&) = delete;

    bool started() const { return fd_ >= 0 && pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Writes one or more command lines at once.
    void send(const std::vector<std::string>& commands);
    // Waits until the host has answered `verb` `times` times in all.
    bool done(const std::string& verb, int times = 1, double seconds = 10);
    QString log() const;

    // The host's mapped top-level windows (client windows), front-most first.
    std::vector<xcb_window_t> windows();
    std::vector<std::string> states(xcb_window_t w);
    std::optional<uint32_t> desktopOf(xcb_window_t w);
    // _NET_WM_NAME, as UTF-8.
    std::string title(xcb_window_t w);
    // The host's window titled `title`, once it is mapped; XCB_NONE after `seconds`.
    xcb_window_t waitForWindow(const std::string& title, double seconds = 10);

  private:
    Desktop& desk_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

// Whether two colours are within `tolerance` in every channel.
bool near(QRgb a, QRgb b, int tolerance = 3);
// The share of pixels of `rect` in which `shot` and `expected` agree within 3 per channel.
double agreement(const QImage& shot, const QImage& expected, const QRect& rect);
// A picture file of `size` filled with `colour`, with faint noise that makes a large PNG
// slow to decode. Its path.
QString writePicture(const QString& dir, const QString& name, QSize size, QRgb colour);

} // namespace snihoviia::test
