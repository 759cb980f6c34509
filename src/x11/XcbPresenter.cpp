#include "XcbPresenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace snihoviia {

namespace {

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
    p->gc_ = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, p->gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    const bool lsbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    p->swapBytes_ = lsbFirst != (std::endian::native == std::endian::little);
    if (!p->attachShared(size)) {
        p->image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        p->image_.fill(0);
        p->maxRequestBytes_ = size_t(xcb_get_maximum_request_length(c)) * 4;
    }
    if (p->image_.isNull()) return nullptr;
    return p;
}

std::unique_ptr<XcbPresenter> XcbPresenter::offscreen(QSize size) {
    std::unique_ptr<XcbPresenter> p(new XcbPresenter);
    p->image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (p->image_.isNull()) return nullptr;
    p->image_.fill(0);
    return p;
}

// A segment of our own, which the kernel hands out zeroed (transparent), attached
// read-only by the server.
bool XcbPresenter::attachShared(QSize size) {
    if (swapBytes_ || !onThisMachine(c_)) return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_shm_id);
    if (!ext || !ext->present) return false;
    const size_t bytes = size_t(size.width()) * size.height() * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const uint32_t seg = xcb_generate_id(c_);
    xcb_generic_error_t* err = xcb_request_check(c_, xcb_shm_attach_checked(c_, seg, id, 1));
    // Marked for removal now, so it goes once both sides let go, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (err) {
        std::free(err);
        shmdt(addr);
        return false;
    }
    shmSeg_ = seg;
    shmAddr_ = addr;
    image_ = QImage(static_cast<uchar*>(addr), size.width(), size.height(), size.width() * 4,
                    QImage::Format_ARGB32_Premultiplied);
    return true;
}

XcbPresenter::~XcbPresenter() {
    image_ = QImage();
    if (c_) {
        if (shmSeg_) {
            waitForServer();
            xcb_shm_detach(c_, shmSeg_);
        }
        xcb_free_gc(c_, gc_);
        xcb_flush(c_);
    }
    if (shmAddr_) shmdt(shmAddr_);
}

// The server reads a shared image while it handles the request, which may be after
// we return; the reply to a request sent behind the last one says it is done. It
// is asked for a frame later, so it has long arrived.
void XcbPresenter::waitForServer() {
    if (!fencePending_) return;
    xcb_get_input_focus_cookie_t cookie{fence_};
    std::free(xcb_get_input_focus_reply(c_, cookie, nullptr));
    fencePending_ = false;
}

void XcbPresenter::present(const std::vector<QRect>& rects) {
    if (!c_) return;
    const QRect all = image_.rect();
    bool sent = false;
    for (const QRect& area : rects) {
        const QRect r = area.intersected(all);
        if (r.isEmpty()) continue;
        sent = true;
        if (shmSeg_) {
            xcb_shm_put_image(c_, window_, gc_, all.width(), all.height(), r.x(), r.y(),
                              r.width(), r.height(), r.x(), r.y(), depth_,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shmSeg_, 0);
        } else {
            putImage(r);
        }
    }
    if (!sent) return;
    if (shmSeg_) {
        waitForServer();
        fence_ = xcb_get_input_focus(c_).sequence;
        fencePending_ = true;
    }
    xcb_flush(c_);
}

// Rows of `r` in requests the server accepts; whole rows of the image go as they
// are, anything else through a copy.
void XcbPresenter::putImage(const QRect& r) {
    const size_t rowBytes = size_t(r.width()) * 4;
    constexpr size_t header = 28; // a PutImage request with a big-request length
    const int rowsEach = std::max<int>(1, int((maxRequestBytes_ - header) / rowBytes));
    const bool direct = !swapBytes_ && r.left() == 0 && r.width() == image_.width();
    for (int y = r.top(); y <= r.bottom(); y += rowsEach) {
        const int n = std::min(rowsEach, r.bottom() + 1 - y);
        const uint8_t* data = image_.constScanLine(y);
        if (!direct) {
            scratch_.resize(size_t(r.width()) * n);
            for (int i = 0; i < n; ++i) {
                const auto* src = reinterpret_cast<const uint32_t*>(image_.constScanLine(y + i));
                uint32_t* dst = scratch_.data() + size_t(i) * r.width();
                std::copy_n(src + r.left(), r.width(), dst);
                if (swapBytes_)
                    for (int x = 0; x < r.width(); ++x) dst[x] = __builtin_bswap32(dst[x]);
            }
            data = reinterpret_cast<const uint8_t*>(scratch_.data());
        }
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(r.width()),
                      uint16_t(n), int16_t(r.left()), int16_t(y), 0, depth_,
                      uint32_t(rowBytes * n), data);
    }
}

} // namespace snihoviia
