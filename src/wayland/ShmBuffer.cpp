/*
 * Backs one frame with anonymous memory that is mapped here and handed to the compositor as a
 * wl_buffer. Marks set by markStale() and markAllStale() pile up per tile until refresh() copies
 * those tiles from the drawn frame and clears them. The compositor's release event ends the busy
 * state and then runs the owner's callback.
 */
#include "ShmBuffer.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace snihoviia {

// Busy is cleared before the callback because LayerView commits from it and looks for a buffer
// that is not busy.
void ShmBuffer::released(void* data, wl_buffer*) {
    auto* self = static_cast<ShmBuffer*>(data);
    self->busy_ = false;
    if (self->onRelease) self->onRelease();
}

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, QSize size) {
    // The limit keeps the byte count within int32_t for the pool: 16384 * 4 * 16384 is 1073741824.
    if (!shm || size.isEmpty() || size.width() > 16384 || size.height() > 16384) return nullptr;
    const int stride = size.width() * 4;
    const size_t bytes = size_t(stride) * size_t(size.height());
    const int fd = ::memfd_create("snihoviia-frame", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::ftruncate(fd, off_t(bytes)) != 0) {
        ::close(fd);
        return nullptr;
    }
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<ShmBuffer> b(new ShmBuffer);
    b->data_ = data;
    b->bytes_ = bytes;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(bytes));
    b->buffer_ = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), stride, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive on the compositor's side, so the pool object can go
    // at once.
    wl_shm_pool_destroy(pool);
    ::close(fd);
    static const wl_buffer_listener listener = {&ShmBuffer::released};
    wl_buffer_add_listener(b->buffer_, &listener, b.get());
    // Fresh memory is zero: transparent.
    b->image_ = QImage(static_cast<uchar*>(data), size.width(), size.height(), stride,
                       QImage::Format_ARGB32_Premultiplied);
    // Rounded up, so a partial tile at the edge counts: 37 pixels make 5 columns.
    b->columns_ = (size.width() + tile - 1) / tile;
    b->rows_ = (size.height() + tile - 1) / tile;
    b->stale_.assign(size_t(b->columns_) * size_t(b->rows_), 0);
    return b;
}

void ShmBuffer::markStale(const QRect& r) {
    const QRect c = r.intersected(image_.rect());
    if (c.isEmpty()) return;
    for (int row = c.top() / tile; row <= c.bottom() / tile; ++row) {
        uint8_t* line = stale_.data() + size_t(row) * size_t(columns_);
        // QRect's right() is inclusive, hence the + 1: x from 6 to 17 marks tiles 0 to 2.
        std::fill(line + c.left() / tile, line + c.right() / tile + 1, uint8_t(1));
    }
    anyStale_ = true;
}

void ShmBuffer::markAllStale() {
    std::fill(stale_.begin(), stale_.end(), uint8_t(1));
    anyStale_ = true;
}

void ShmBuffer::refresh(const QImage& frame) {
    // On a size mismatch the marks stay set.
    if (!anyStale_ || frame.size() != image_.size()) return;
    const int w = image_.width(), h = image_.height();
    uchar* to = image_.bits(); // memory of ours: no copy is made
    const uchar* from = frame.constBits();
    const qsizetype toStride = image_.bytesPerLine(), fromStride = frame.bytesPerLine();
    for (int row = 0; row < rows_; ++row) {
        uint8_t* line = stale_.data() + size_t(row) * size_t(columns_);
        for (int col = 0; col < columns_;) {
            if (!line[col]) {
                ++col;
                continue;
            }
            // Adjacent stale tiles are joined into one run, so each pixel row needs a single
            // memcpy.
            const int start = col;
            while (col < columns_ && line[col]) line[col++] = 0;
            // Clipped to the image: tiles 2 to 4 at width 37 give x from 16 up to 37, 84 bytes a
            // row.
            const int x0 = start * tile, x1 = std::min(w, col * tile);
            const size_t bytes = size_t(x1 - x0) * 4;
            for (int y = row * tile; y < std::min(h, (row + 1) * tile); ++y)
                std::memcpy(to + y * toStride + x0 * 4, from + y * fromStride + x0 * 4, bytes);
        }
    }
    anyStale_ = false;
}

ShmBuffer::~ShmBuffer() {
    // The image only points into the mapping, so it is let go before the unmapping.
    image_ = QImage();
    if (buffer_) wl_buffer_destroy(buffer_);
    if (data_) ::munmap(data_, bytes_);
}

} // namespace snihoviia
