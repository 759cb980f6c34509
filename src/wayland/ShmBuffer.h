#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct wl_buffer;
struct wl_shm;

namespace snihoviia {

// One frame's pixels in memory shared with the compositor (wl_shm, ARGB8888, which
// is QImage's premultiplied ARGB32 in this byte order), and what the compositor
// still holds: busy from attach until it releases the buffer.
class ShmBuffer {
public:
    // Null when the memory cannot be had.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, QSize size);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* buffer() const { return buffer_; }
    QImage& image() { return image_; }
    bool busy() const { return busy_; }
    void setBusy() { busy_ = true; }

    // Parts of the frame drawn since this buffer last showed it, kept as tiles of
    // `tile` pixels (rectangles of successive frames overlap, their tiles are copied
    // once); refresh() copies them in from `frame` before the buffer is attached again.
    void markStale(const QRect& r);
    void markAllStale();
    void refresh(const QImage& frame);
    static constexpr int tile = 8;
    // Called when the compositor let go of it.
    std::function<void()> onRelease;

private:
    ShmBuffer() = default;
    static void released(void* data, wl_buffer* buffer);
    wl_buffer* buffer_ = nullptr;
    void* data_ = nullptr;
    size_t bytes_ = 0;
    QImage image_;
    bool busy_ = false;
    int columns_ = 0, rows_ = 0;
    std::vector<uint8_t> stale_; // per tile
    bool anyStale_ = false;
};

} // namespace snihoviia
