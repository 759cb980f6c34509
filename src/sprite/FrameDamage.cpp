/*
 * Finds the changed parts of a frame and redraws them. update() lists the new ops, sorts them by
 * hash, and compare() matches them with the last frame's list and marks tiles in the grid;
 * collect() turns the tiles into rectangles and records in owner_ which rectangle holds each tile.
 * forRedrawRectsMeeting() reads that table, so it is valid only after update() and until the next
 * one. The lists are swapped at each update, so every frame drawn must pass through it once, or
 * the next comparison starts from the wrong frame.
 */
#include "FrameDamage.h"

#include "Overlap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace snihoviia {

namespace {

// The first non-zero byte of `m` from `from` on, or `end`: most of a row is clean.
int nextDirty(const uint8_t* m, int from, int end) {
    while (from < end && (from & 7)) {
        if (m[from]) return from;
        ++from;
    }
    // Eight tiles are tested as one word; a non-zero word does not say which tile is dirty, so the
    // loop after this one finds it and also covers the last few tiles.
    for (; from + 8 <= end; from += 8) {
        uint64_t word;
        std::memcpy(&word, m + from, 8);
        if (word) break;
    }
    while (from < end && !m[from]) ++from;
    return from;
}

void clearRects(QImage& img, const std::vector<QRect>& rects) {
    const QRect all = img.rect();
    uchar* const bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    for (const QRect& area : rects) {
        const QRect r = area.intersected(all);
        if (r.isEmpty()) continue;
        uchar* row = bits + r.top() * stride + 4 * r.left();
        for (int y = r.top(); y <= r.bottom(); ++y, row += stride)
            std::memset(row, 0, size_t(r.width()) * 4);
    }
}

} // namespace

FrameDamage::Grid::Grid(QSize frame, int side, int gap) : tile(std::max(1, side)), bridge(gap) {
    // Rounded up, so a frame 100 pixels wide has four columns of 32-pixel tiles, the last reaching
    // past the edge; collect() cuts the rectangles back to the frame.
    columns = (std::max(0, frame.width()) + tile - 1) / tile;
    rows = (std::max(0, frame.height()) + tile - 1) / tile;
    dirty.assign(static_cast<size_t>(columns) * rows, 0);
    rowDirty.assign(static_cast<size_t>(rows), 0);
}

void FrameDamage::Grid::mark(const QRect& r) {
    if (r.isEmpty()) return;
    // `r` must lie inside the frame, as compare() ensures by clipping: a negative or larger
    // coordinate would index outside `dirty`.
    const int c0 = r.left() / tile;
    const int n = r.right() / tile - c0 + 1;
    for (int row = r.top() / tile; row <= r.bottom() / tile; ++row) {
        std::memset(dirty.data() + static_cast<size_t>(row) * columns + c0, 1,
                    static_cast<size_t>(n));
        rowDirty[row] = 1;
    }
}

void FrameDamage::Grid::collect(QSize frame, std::vector<int>& owners) {
    // Runs of changed tiles per row (in tile units); a run with the same columns as
    // one on the row above extends that one's rectangle.
    runs.clear();
    // `open` holds the runs that reach the row above, from left to right, as indices into `runs`;
    // `next` gathers those of the current row.
    open.clear();
    rects.clear();
    for (int row = 0; row < rows; ++row) {
        next.clear();
        if (!rowDirty[row]) {
            // A clean row ends every open run, so equal runs above and below it stay two
            // rectangles.
            open.clear();
            continue;
        }
        uint8_t* m = dirty.data() + static_cast<size_t>(row) * columns;
        size_t k = 0;
        for (int col = nextDirty(m, 0, columns); col < columns; col = nextDirty(m, col, columns)) {
            const int first = col;
            for (;;) { // the run, and clean gaps that cost less than a rectangle more
                while (col < columns && m[col]) ++col;
                const int after = nextDirty(m, col, columns);
                // With a bridge of 2 and tiles 1, 2 and 5 dirty, the gap of columns 3 and 4 is
                // taken in and the run is 1 to 5. Clean tiles after the row's last dirty one are
                // never added.
                if (after == columns || after - col > bridge) break;
                col = after;
            }
            while (k < open.size() && runs[open[k]].left() < first) ++k;
            if (k < open.size() && runs[open[k]].left() == first &&
                runs[open[k]].right() == col - 1) {
                runs[open[k]].setBottom(row);
                next.push_back(open[k++]);
            } else {
                next.push_back(runs.size());
                runs.push_back(QRect(first, row, col - first, 1));
            }
        }
        std::swap(open, next);
        // The row is cleaned here, so the grid is ready for the next frame's marks without a
        // separate reset.
        std::memset(m, 0, static_cast<size_t>(columns));
        rowDirty[row] = 0;
    }
    for (size_t id = 0; id < runs.size(); ++id) {
        const QRect& t = runs[id];
        rects.push_back(QRect(t.left() * tile, t.top() * tile, t.width() * tile, t.height() * tile)
                            .intersected(QRect(QPoint(), frame)));
        // Bridged clean tiles get an owner too: the whole rectangle is cleared before redrawing,
        // so a sprite that touches only such a tile must be found and drawn again. Runs do not
        // overlap, so a tile has one owner, and `id` is also the index in `rects`.
        for (int row = t.top(); row <= t.bottom(); ++row)
            std::fill_n(owners.begin() + static_cast<ptrdiff_t>(row) * columns + t.left(),
                        t.width(), static_cast<int>(id));
    }
}

uint64_t drawnKey(qint64 image, const QRect& r, double opacity) {
    constexpr uint64_t k1 = 0x9E3779B185EBCA87ull;
    constexpr uint64_t k2 = 0xC2B2AE3D27D4EB4Full;
    uint64_t h = static_cast<uint64_t>(image) * k1;
    // The casts through uint32_t keep a negative y from spreading its sign bits over x. The height
    // is not hashed; ops that differ only in it share a key and are told apart by the full
    // comparison in compare().
    h ^= uint64_t(uint32_t(r.x())) << 32 | uint32_t(r.y());
    h *= k2;
    h ^= std::bit_cast<uint64_t>(opacity) ^ uint64_t(uint32_t(r.width())) << 16;
    h *= k1;
    return h ^ h >> 29;
}

FrameDamage::FrameDamage(QSize frame, int tile, double fullShare, double rectPixels)
    : frame_(frame), fullShare_(fullShare), rectPixels_(rectPixels),
      grid_(frame, tile, static_cast<int>(rectPixels / (double(std::max(1, tile)) * std::max(1, tile)))) {
    owner_.assign(grid_.dirty.size(), -1);
    if (!frame.isEmpty()) whole_.push_back(QRect(QPoint(), frame));
}

// Walks both sorted lists at once: what is in one only changed. Of what is in
// both, a sprite that now comes after one it came before changed where the two
// overlap.
void FrameDamage::compare(const std::vector<DrawOp>& ops) {
    const QRect all(QPoint(), frame_);
    auto mark = [&](const QRect& r) {
        const QRect in = overlap(r, all);
        grid_.mark(in);
        if (measuringFloor_ && !in.isEmpty()) marks_.push_back(in);
    };
    matchedOrder_.assign(now_.size(), -1);
    size_t i = 0, j = 0;
    while (i < before_.size() || j < now_.size()) {
        if (j == now_.size() || (i < before_.size() && before_[i].key < now_[j].key)) {
            // A sprite that is gone or changed marks its old place, so that it is erased there;
            // its new form, if any, marks the new place from the other list.
            mark(beforeDrawn_[static_cast<size_t>(before_[i++].order)].rect);
        } else if (i == before_.size() || now_[j].key < before_[i].key) {
            mark(ops[static_cast<size_t>(now_[j++].order)].rect);
        } else {
            const int was = before_[i++].order;
            const int is = now_[j++].order;
            if (beforeDrawn_[static_cast<size_t>(was)] == nowDrawn_[static_cast<size_t>(is)]) {
                matchedOrder_[static_cast<size_t>(is)] = was;
            } else { // two ops under one hash
                mark(beforeDrawn_[static_cast<size_t>(was)].rect);
                mark(ops[static_cast<size_t>(is)].rect);
            }
        }
    }
    // The highest earlier place met so far. If A, B, C become B, C, A, then B and C raise it to 1
    // and 2, and A with place 0 falls below it: A is marked only where it overlaps B and C.
    int latest = -1;
    int restacked = 0;
    for (size_t k = 0; k < ops.size(); ++k) {
        const int was = matchedOrder_[k];
        if (was < 0) continue;
        if (was > latest) {
            latest = was;
            continue;
        }
        // Only where it meets those it now comes after but came before; past a few
        // such sprites in one frame (a tree rebuilt in another order), all of it.
        if (++restacked > 32) {
            mark(ops[k].rect);
            continue;
        }
        for (size_t e = 0; e < k; ++e)
            if (matchedOrder_[e] > was) mark(overlap(ops[k].rect, ops[e].rect));
    }
}

void FrameDamage::update(const std::vector<DrawOp>& ops) {
    now_.clear();
    nowDrawn_.clear();
    for (size_t k = 0; k < ops.size(); ++k) {
        const DrawOp& op = ops[k];
        // Qt gives an image a new cache key when its pixels are modified, so equal keys stand for
        // equal contents without reading them.
        nowDrawn_.push_back({op.image.cacheKey(), op.rect, op.opacity});
        now_.push_back({drawnKey(op.image.cacheKey(), op.rect, op.opacity), static_cast<int>(k)});
    }
    // Ties in the key are sorted by drawing order, so identical sprites are paired first with
    // first and are not taken for restacked.
    std::sort(now_.begin(), now_.end());
    marks_.clear();
    compare(ops);
    if (measuringFloor_) countFloor();
    std::swap(before_, now_);
    std::swap(beforeDrawn_, nowDrawn_);

    // This must come before collect(), which replaces the rectangles. Resetting only their tiles
    // spares a pass over the whole grid.
    for (const QRect& r : grid_.rects) // the tiles of the last update's rectangles
        for (int row = r.top() / grid_.tile; row <= r.bottom() / grid_.tile; ++row)
            std::fill_n(owner_.begin() + static_cast<ptrdiff_t>(row) * grid_.columns +
                            r.left() / grid_.tile,
                        r.right() / grid_.tile - r.left() / grid_.tile + 1, -1);
    grid_.collect(frame_, owner_);
    visited_.assign(grid_.rects.size(), 0);
    stamp_ = 0;

    const double whole = double(frame_.width()) * frame_.height();
    double area = 0;
    for (const QRect& r : grid_.rects) area += double(r.width()) * r.height();
    // In a frame of 1000 by 1000 with a full share of 0.5, 30 rectangles of 300000 pixels in all,
    // at 8000 more each, weigh 540000 and pass the limit of 500000, so the whole frame is sent.
    const double weighed = area + rectPixels_ * static_cast<double>(grid_.rects.size());
    sendsWhole_ = invalid_ || (whole > 0 && weighed > fullShare_ * whole);
    invalid_ = false;
    dirtyShare_ = whole > 0 ? (sendsWhole_ ? 1 : area / whole) : 0;
}

void FrameDamage::countFloor() {
    const size_t pixels = static_cast<size_t>(frame_.width()) * std::max(0, frame_.height());
    covered_.resize((pixels + 63) / 64);
    floorPixels_ = 0;
    for (const QRect& r : marks_)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const size_t row = static_cast<size_t>(y) * frame_.width();
            for (int x = r.left(); x <= r.right(); ++x) {
                const size_t i = row + x;
                const uint64_t bit = uint64_t(1) << (i % 64);
                // Counted only when the bit is still clear, so pixels under several marks count
                // once.
                floorPixels_ += !(covered_[i / 64] & bit);
                covered_[i / 64] |= bit;
            }
        }
    for (const QRect& r : marks_)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const size_t row = static_cast<size_t>(y) * frame_.width();
            // Clears whole words, which may take neighbouring bits along; that does no harm, as
            // every bit has to end at zero.
            for (size_t i = row + r.left(); i <= row + r.right(); ++i) covered_[i / 64] = 0;
        }
}

const std::vector<QRect>& redrawChanged(QImage& frame, FrameDamage& damage,
                                        const std::vector<DrawOp>& ops) {
    damage.update(ops);
    const std::vector<QRect>& changed = damage.redrawRects();
    // After invalidate() the whole frame is sent, but `frame` still holds valid pixels, so only
    // the changed rectangles are redrawn.
    if (!changed.empty()) {
        clearRects(frame, changed);
        for (const DrawOp& op : ops)
            damage.forRedrawRectsMeeting(op.rect, [&](const QRect& r) { drawOp(frame, op, &r); });
    }
    return damage.sendRects();
}

} // namespace snihoviia
