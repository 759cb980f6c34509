#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace snihoviia {

// Which parts of a frame have to reach the screen, given the device rectangles of
// the sprites drawn in it. The screen shows the frame before, so only pixels under
// a rectangle of either frame can differ. A rectangle that moved, appeared or
// vanished changed what is under it; one drawn in the same place both times (a
// pile, a garland, a slow flake) changed only where its pixels hash otherwise than
// in the frame before: a sprite that stays put may still fade or turn, or a flake
// may cross it. The frame is cut into square tiles (such a rectangle is hashed in
// cells of whole tiles); dirty tiles are joined into runs along each row of tiles
// and equal runs of neighbouring rows into one rectangle. The whole frame is sent
// instead once the dirty area, with `rectPixels` more for each rectangle (what one
// costs the X server beyond its pixels), passes `fullShare` of the frame.
class FrameDamage {
public:
    FrameDamage() = default;
    FrameDamage(QSize frame, int tile, double fullShare, double rectPixels = 0);

    // Nothing of the frame is known to be on screen (a new window, an expose): the
    // next update sends all of it.
    void invalidate() { invalid_ = true; }

    // The rectangles (device pixels, inside the frame) to send so that the screen
    // shows `frame`, in which sprites were just drawn at `drawn`.
    const std::vector<QRect>& update(const std::vector<QRect>& drawn, const QImage& frame);

    // Share of the frame's area in the last update's rectangles, 0 to 1.
    double dirtyShare() const { return dirtyShare_; }

private:
    struct Drawn {
        uint64_t key; // the order of the lists
        QRect r; // inside the frame
        size_t first = 0; // its first cell's hash in the hashes of its frame
        bool hashed = false;
    };
    void compare(const QImage& frame);
    void hashCells(Drawn& d, const QImage& frame);
    template <typename F>
    void forCells(const QRect& r, F&& f) const;
    void mark(const QRect& r);
    void collect();

    QSize frame_;
    int tile_ = 32;
    int columns_ = 0;
    int rows_ = 0;
    int cellTiles_ = 1; // tiles side by side in a hashed cell
    double fullShare_ = 1;
    double rectPixels_ = 0;
    bool invalid_ = true;
    std::vector<uint8_t> dirty_; // per tile
    std::vector<uint8_t> rowDirty_; // per row of tiles: any of them dirty
    std::vector<Drawn> before_, now_; // sorted
    std::vector<uint64_t> beforeHashes_, nowHashes_; // of the rectangles' cells
    std::vector<QRect> rects_;
    std::vector<QRect> runs_; // in tiles, while collecting
    std::vector<size_t> open_, next_;
    double dirtyShare_ = 0;
};

// A 64-bit hash of `r`'s pixels in `image` (inside it), to notice a change: one
// changed pixel always changes it.
uint64_t hashPixels(const QImage& image, const QRect& r);

} // namespace snihoviia
