#pragma once

#include "Overlap.h"
#include "SpriteRenderer.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace snihoviia {

// Which parts of a frame changed since the frame before, judged from what was
// drawn in each (their draw ops), not from their pixels. A sprite drawn the same
// way in both (the same image at the same place with the same opacity, and in the
// same order against the others) changed nothing; any other, old or new, changed
// what is under it.
//
// The frame is cut into square tiles; changed tiles are joined into runs along
// each row of tiles (across clean tiles too, where those cost less than one more
// rectangle), and equal runs of neighbouring rows into one rectangle, which is
// redrawn and sent to the screen. The whole frame is sent instead once the
// changed area, with `rectPixels` more for each rectangle (what one costs the X
// server beyond its pixels), passes `fullShare` of the frame.
class FrameDamage {
public:
    FrameDamage() = default;
    FrameDamage(QSize frame, int tile, double fullShare, double rectPixels = 0);

    // Nothing of the frame is known to be on screen (a new window, an expose): the
    // next update sends all of it.
    void invalidate() { invalid_ = true; }

    // Compares the frame drawn with `ops` with the frame of the last update.
    void update(const std::vector<DrawOp>& ops);

    // Where the frame changed (device pixels, inside it, not overlapping).
    const std::vector<QRect>& redrawRects() const { return grid_.rects; }
    // What to send to the screen: those, or the whole frame.
    const std::vector<QRect>& sendRects() const { return sendsWhole_ ? whole_ : grid_.rects; }
    bool sendsWhole() const { return sendsWhole_; }
    // Share of the frame's area in sendRects(), 0 to 1.
    double dirtyShare() const { return dirtyShare_; }

    // Whether updates also count floorPixels() (it costs about as much as clearing
    // the changed sprites' area once more).
    void setMeasuringFloor(bool on) { measuringFloor_ = on; }
    // Pixels that the changed sprites, old and new, cover in the last update, each
    // once: what no damage made of rectangles can go below. 0 unless measuring.
    int64_t floorPixels() const { return floorPixels_; }

    // Calls `f(rect)` once for each of redrawRects() that `r` meets.
    template <typename F>
    void forRedrawRectsMeeting(const QRect& r, F&& f);

private:
    struct Grid {
        Grid() = default;
        Grid(QSize frame, int tile, int bridge);
        void mark(const QRect& r);
        // Joins the changed tiles into rects, notes each tile's rectangle in
        // `owners`, and clears them.
        void collect(QSize frame, std::vector<int>& owners);
        int tile = 32;
        int bridge = 0; // clean tiles between two runs of a row that join them
        int columns = 0;
        int rows = 0;
        std::vector<uint8_t> dirty; // per tile
        std::vector<uint8_t> rowDirty; // per row of tiles: any of them dirty
        std::vector<QRect> rects;
        std::vector<QRect> runs; // in tiles, while collecting
        std::vector<size_t> open, next;
    };
    // A draw op as compared across frames: sorted by a hash of what it draws, then
    // by its place in its frame's drawing order.
    struct Seen {
        uint64_t key;
        int order;
        bool operator<(const Seen& o) const { return key != o.key ? key < o.key : order < o.order; }
    };
    struct Drawn {
        qint64 image; // cache key of the image
        QRect rect;
        double opacity;
        bool operator==(const Drawn&) const = default;
    };
    void compare(const std::vector<DrawOp>& ops);
    void countFloor();

    QSize frame_;
    double fullShare_ = 1;
    double rectPixels_ = 0;
    bool invalid_ = true;
    bool sendsWhole_ = true;
    Grid grid_;
    std::vector<QRect> whole_; // the whole frame, as one rectangle
    std::vector<Seen> before_, now_; // sorted
    std::vector<int> matchedOrder_; // per op of this frame: its order before, or -1
    std::vector<Drawn> beforeDrawn_, nowDrawn_; // per op, in drawing order
    std::vector<int> owner_; // per tile: index into redrawRects(), or -1
    std::vector<unsigned> visited_; // per redraw rectangle: the last visit's stamp
    unsigned stamp_ = 0;
    double dirtyShare_ = 0;
    bool measuringFloor_ = false;
    int64_t floorPixels_ = 0;
    std::vector<QRect> marks_; // while measuring: what compare() marked
    std::vector<uint64_t> covered_; // a bit per pixel, while counting; zero between updates
};

template <typename F>
void FrameDamage::forRedrawRectsMeeting(const QRect& area, F&& f) {
    const QRect r = overlap(area, QRect(QPoint(), frame_));
    if (r.isEmpty() || grid_.rects.empty()) return;
    ++stamp_;
    const int tile = grid_.tile;
    for (int row = r.top() / tile; row <= r.bottom() / tile; ++row) {
        const int* ids = owner_.data() + static_cast<size_t>(row) * grid_.columns;
        for (int col = r.left() / tile; col <= r.right() / tile; ++col) {
            const int id = ids[col];
            if (id < 0 || visited_[static_cast<size_t>(id)] == stamp_) continue;
            visited_[static_cast<size_t>(id)] = stamp_;
            f(grid_.rects[static_cast<size_t>(id)]);
        }
    }
}

// Brings `frame`, which holds the frame of the damage's last update, up to the
// frame of `ops`: the changed rectangles are cleared and every op drawn into those
// it meets, in order. Returns the rectangles to send to the screen.
const std::vector<QRect>& redrawChanged(QImage& frame, FrameDamage& damage,
                                        const std::vector<DrawOp>& ops);

} // namespace snihoviia
