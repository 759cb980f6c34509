#pragma once

#include "sprite/FrameSink.h"

#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace snihoviia {

// Sends a window's pixels to the X server ourselves, piece by piece, from a few
// small buffers that are reused: no whole frame is kept on our side (the server
// holds the window's pixels). The buffers are memory shared with the server
// (MIT-SHM) where it can, each piece a ShmPutImage from its own offset; else one
// buffer whose pieces go in PutImage requests (a remote display). Each piece is a
// request of its own: on Xvfb with picom that cost the server a quarter less than
// one CopyArea from a pixmap over the memory, clipped to them. Without a connection
// (another platform) the pieces go nowhere.
class XcbPresenter : public FrameSink {
public:
    // For `window` on connection `c` (Qt's); its size and depth are read from the
    // server. Null if the window cannot be read or has no 32-bit pixel format.
    static std::unique_ptr<XcbPresenter> create(xcb_connection_t* c, uint32_t window);
    // For a frame of `size`, presenting nowhere.
    static std::unique_ptr<XcbPresenter> offscreen(QSize size);
    ~XcbPresenter() override;
    XcbPresenter(const XcbPresenter&) = delete;
    XcbPresenter& operator=(const XcbPresenter&) = delete;

    // The window's size in device pixels.
    QSize size() const { return size_; }
    bool sharesMemory() const { return !segments_.empty(); }

    size_t capacity() const override { return capacity_; }
    uint32_t* acquire() override;
    void send(const std::vector<Piece>& pieces) override;

private:
    // A segment the server reads from until the reply to the request sent behind
    // its last pieces arrives.
    struct Segment {
        uint32_t seg = 0;
        void* addr = nullptr;
        bool fencePending = false;
        unsigned int fence = 0; // sequence of that request
    };
    XcbPresenter() = default;
    bool attachShared();
    void waitFor(Segment& s);
    void putImage(const Piece& p);

    xcb_connection_t* c_ = nullptr;
    uint32_t window_ = 0;
    uint32_t gc_ = 0;
    uint8_t depth_ = 32;
    QSize size_;
    size_t capacity_ = 0; // pixels per buffer
    bool swapBytes_ = false; // the server wants the other byte order
    size_t maxRequestBytes_ = 0;
    std::vector<Segment> segments_; // shared memory, taken in turn
    size_t current_ = 0;
    std::vector<uint32_t> buffer_; // without shared memory
};

} // namespace snihoviia
