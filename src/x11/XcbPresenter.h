#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace snihoviia {

// A window's pixels, kept on our side and sent to the X server by us: an
// ARGB32-premultiplied image the size of the window, in memory shared with the
// server (MIT-SHM) where it can, else sent in PutImage requests (a remote display).
// Each rectangle is a request of its own: on Xvfb with picom that cost the server
// a quarter less than one CopyArea from a pixmap over the memory, clipped to them.
// Without a connection (another platform) it is only the image.
class XcbPresenter {
public:
    // For `window` on connection `c` (Qt's); its size and depth are read from the
    // server. Null if the window cannot be read or has no 32-bit pixel format.
    static std::unique_ptr<XcbPresenter> create(xcb_connection_t* c, uint32_t window);
    // Only an image of `size`, presenting nowhere.
    static std::unique_ptr<XcbPresenter> offscreen(QSize size);
    ~XcbPresenter();
    XcbPresenter(const XcbPresenter&) = delete;
    XcbPresenter& operator=(const XcbPresenter&) = delete;

    // Transparent when new. Draw into it only after waitForServer().
    QImage& image() { return image_; }
    bool sharesMemory() const { return shmSeg_ != 0; }

    // Returns once the server has read the image as last presented.
    void waitForServer();
    // Sends `rects` of the image (device pixels, inside it) to the same place in the window.
    void present(const std::vector<QRect>& rects);

private:
    XcbPresenter() = default;
    bool attachShared(QSize size);
    void putImage(const QRect& r);

    xcb_connection_t* c_ = nullptr;
    uint32_t window_ = 0;
    uint32_t gc_ = 0;
    uint8_t depth_ = 32;
    uint32_t shmSeg_ = 0;
    void* shmAddr_ = nullptr;
    bool swapBytes_ = false; // the server wants the other byte order
    size_t maxRequestBytes_ = 0;
    bool fencePending_ = false;
    unsigned int fence_ = 0; // sequence of the request sent after the last frame
    QImage image_;
    std::vector<uint32_t> scratch_; // rows of a rectangle for PutImage
};

} // namespace snihoviia
