#include "XcbPresenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace snihoviia {

namespace {

// Pixels per buffer, and shared buffers: at the default snow (456 flakes on
// 1920×1080) a frame's pieces fill about one and a half, so the second is free
// while the server still reads the first, and a frame waits for the server only
// past twice that (much more snow, a whole frame after an expose).
constexpr size_t bufferPixels = 96 * 1024;
constexpr size_t sharedBuffers = 2;

// Only a server on this machine can attach our segment; a remote one might even
// find another segment under the same number.
bool onThisMachine(xcb_connection_t* c) {
    sockaddr_storage peer{};
    socklen_t n = sizeof peer;
    return getpeername(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&peer), &n) == 0 &&
           peer.ss_family == AF_UNIX;
}

// The server keeps depth 24 and 32 pixels in 32 bits, as QImage does; check anyway.
bool fourBytesPerPixel(xcb_connection_t* c, uint8_t depth) {
    auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c));
    for (; it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel == 32;
    return false;
}

} // namespace

std::unique_ptr<XcbPresenter> XcbPresenter::create(xcb_connection_t* c, uint32_t window) {
    if (!c || !window) return nullptr;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g) return nullptr;
    const QSize size(g->width, g->height);
    const uint8_t depth = g->depth;
    std::free(g);
    if (!fourBytesPerPixel(c, depth)) return nullptr;

    std::unique_ptr<XcbPresenter> p(new XcbPresenter);
    p->c_ = c;
    p->window_ = window;
    p->depth_ = depth;
    p->size_ = size;
    p->capacity_ = bufferPixels;
    p->gc_ = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, p->gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    const bool lsbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    p->swapBytes_ = lsbFirst != (std::endian::native == std::endian::little);
    if (!p->attachShared()) {
        p->buffer_.resize(p->capacity_);
        p->maxRequestBytes_ = size_t(xcb_get_maximum_request_length(c)) * 4;
    }
    return p;
}

std::unique_ptr<XcbPresenter> XcbPresenter::offscreen(QSize size) {
    std::unique_ptr<XcbPresenter> p(new XcbPresenter);
    p->size_ = size;
    p->capacity_ = bufferPixels;
    p->buffer_.resize(p->capacity_);
    return p;
}

// Segments of our own, attached read-only by the server.
bool XcbPresenter::attachShared() {
    if (swapBytes_ || !onThisMachine(c_)) return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_shm_id);
    if (!ext || !ext->present) return false;
    for (size_t i = 0; i < sharedBuffers; ++i) {
        const int id = shmget(IPC_PRIVATE, capacity_ * 4, IPC_CREAT | 0600);
        if (id < 0) break;
        void* addr = shmat(id, nullptr, 0);
        if (addr == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            break;
        }
        const uint32_t seg = xcb_generate_id(c_);
        xcb_generic_error_t* err = xcb_request_check(c_, xcb_shm_attach_checked(c_, seg, id, 1));
        // Marked for removal now, so it goes once both sides let go, even after a crash.
        shmctl(id, IPC_RMID, nullptr);
        if (err) {
            std::free(err);
            shmdt(addr);
            break;
        }
        segments_.push_back({seg, addr});
    }
    return !segments_.empty();
}

XcbPresenter::~XcbPresenter() {
    if (c_) {
        for (Segment& s : segments_) {
            waitFor(s);
            xcb_shm_detach(c_, s.seg);
        }
        xcb_free_gc(c_, gc_);
        xcb_flush(c_);
    }
    for (Segment& s : segments_) shmdt(s.addr);
}

// Asked for a batch or a frame later, the reply has usually long arrived.
void XcbPresenter::waitFor(Segment& s) {
    if (!s.fencePending) return;
    xcb_get_input_focus_cookie_t cookie{s.fence};
    std::free(xcb_get_input_focus_reply(c_, cookie, nullptr));
    s.fencePending = false;
}

uint32_t* XcbPresenter::acquire() {
    if (segments_.empty()) return buffer_.data();
    current_ = (current_ + 1) % segments_.size();
    Segment& s = segments_[current_];
    waitFor(s);
    return static_cast<uint32_t*>(s.addr);
}

void XcbPresenter::send(const std::vector<Piece>& pieces) {
    if (!c_) return;
    const QRect all(QPoint(), size_);
    bool sent = false;
    for (const Piece& p : pieces) {
        if (!all.contains(p.rect)) continue; // drawn for a frame of another size
        sent = true;
        if (segments_.empty()) {
            putImage(p);
            continue;
        }
        xcb_shm_put_image(c_, window_, gc_, uint16_t(p.rect.width()), uint16_t(p.rect.height()),
                          0, 0, uint16_t(p.rect.width()), uint16_t(p.rect.height()),
                          int16_t(p.rect.x()), int16_t(p.rect.y()), depth_,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segments_[current_].seg,
                          uint32_t(p.offset * 4));
    }
    if (!sent) return;
    if (!segments_.empty()) {
        Segment& s = segments_[current_];
        s.fence = xcb_get_input_focus(c_).sequence;
        s.fencePending = true;
    }
    xcb_flush(c_);
}

// Rows of the piece in requests the server accepts, turned to its byte order.
void XcbPresenter::putImage(const Piece& p) {
    const QRect& r = p.rect;
    const size_t rowBytes = size_t(r.width()) * 4;
    constexpr size_t header = 28; // a PutImage request with a big-request length
    const int rowsEach = std::max<int>(1, int((maxRequestBytes_ - header) / rowBytes));
    uint32_t* data = buffer_.data() + p.offset;
    if (swapBytes_)
        for (size_t i = 0, n = size_t(r.width()) * r.height(); i < n; ++i)
            data[i] = __builtin_bswap32(data[i]);
    for (int y = 0; y < r.height(); y += rowsEach) {
        const int n = std::min(rowsEach, r.height() - y);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(r.width()),
                      uint16_t(n), int16_t(r.left()), int16_t(r.top() + y), 0, depth_,
                      uint32_t(rowBytes * n),
                      reinterpret_cast<const uint8_t*>(data + size_t(y) * r.width()));
    }
}

} // namespace snihoviia
