#include "FrameDamage.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace snihoviia {

namespace {

// Orders rectangles inside a frame (sides below 65536) by top, left, height, width.
uint64_t sortKey(const QRect& r) {
    return uint64_t(uint16_t(r.top())) << 48 | uint64_t(uint16_t(r.left())) << 32 |
           uint64_t(uint16_t(r.height())) << 16 | uint16_t(r.width());
}

// The first non-zero byte of `m` from `from` on, or `end`: most of a row is clean.
int nextDirty(const uint8_t* m, int from, int end) {
    while (from < end && (from & 7)) {
        if (m[from]) return from;
        ++from;
    }
    for (; from + 8 <= end; from += 8) {
        uint64_t word;
        std::memcpy(&word, m + from, 8);
        if (word) break;
    }
    while (from < end && !m[from]) ++from;
    return from;
}

} // namespace

// Four lanes, eight pixels a step. Each step is a bijection of its lane
// ((lane ^ word) · odd), as is the final mix, so a single changed word always shows.
uint64_t hashPixels(const QImage& image, const QRect& r) {
    constexpr uint64_t k1 = 0x9E3779B185EBCA87ull;
    constexpr uint64_t k2 = 0xC2B2AE3D27D4EB4Full;
    auto step = [](uint64_t lane, uint64_t v) { return (lane ^ v) * k1; };
    auto word = [](const uchar* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    uint64_t a = k2, b = k2 + 1, c = k2 + 2, d = k2 + static_cast<uint64_t>(r.width());
    const int w = r.width();
    const qsizetype stride = image.bytesPerLine();
    const uchar* row = image.constBits() + r.top() * stride + 4 * r.left();
    for (int y = r.top(); y <= r.bottom(); ++y, row += stride) {
        const uchar* p = row;
        const uchar* end = row + 4 * (w & ~7);
        for (; p != end; p += 32) {
            a = step(a, word(p));
            b = step(b, word(p + 8));
            c = step(c, word(p + 16));
            d = step(d, word(p + 24));
        }
        // The rest (up to seven pixels) spread over the lanes too.
        const int rest = w & 7;
        if (rest >= 2) a = step(a, word(p));
        if (rest >= 4) b = step(b, word(p + 8));
        if (rest >= 6) c = step(c, word(p + 16));
        if (rest & 1) {
            uint32_t v;
            std::memcpy(&v, p + 4 * (rest - 1), sizeof v);
            d = step(d, v);
        }
    }
    uint64_t h = a ^ std::rotl(b, 16) ^ std::rotl(c, 32) ^ std::rotl(d, 48);
    h ^= h >> 33;
    h *= k2;
    h ^= h >> 29;
    h *= k1;
    h ^= h >> 32;
    return h;
}

FrameDamage::FrameDamage(QSize frame, int tile, double fullShare, double rectPixels)
    : frame_(frame), tile_(std::max(1, tile)), fullShare_(fullShare), rectPixels_(rectPixels) {
    columns_ = (std::max(0, frame.width()) + tile_ - 1) / tile_;
    rows_ = (std::max(0, frame.height()) + tile_ - 1) / tile_;
    dirty_.assign(static_cast<size_t>(columns_) * rows_, 0);
    rowDirty_.assign(static_cast<size_t>(rows_), 0);
    cellTiles_ = std::max(1, (32 + tile_ - 1) / tile_);
}

void FrameDamage::mark(const QRect& r) {
    const int c0 = r.left() / tile_;
    const int n = r.right() / tile_ - c0 + 1;
    for (int row = r.top() / tile_; row <= r.bottom() / tile_; ++row) {
        uint8_t* d = dirty_.data() + static_cast<size_t>(row) * columns_ + c0;
        for (int k = 0; k < n; ++k) d[k] = 1; // mostly one to three tiles
        rowDirty_[row] = 1;
    }
}

// Calls `f(part)` for each part of `r` in one cell: a row of tiles high and at
// least 32 pixels wide (hashing smaller parts costs more in calls than it saves).
template <typename F>
void FrameDamage::forCells(const QRect& r, F&& f) const {
    const int cellWidth = cellTiles_ * tile_;
    for (int top = r.top(); top <= r.bottom();) {
        const int bottom = std::min(r.bottom(), (top / tile_ + 1) * tile_ - 1);
        for (int left = r.left(); left <= r.right();) {
            const int right = std::min(r.right(), (left / cellWidth + 1) * cellWidth - 1);
            f(QRect(QPoint(left, top), QPoint(right, bottom)));
            left = right + 1;
        }
        top = bottom + 1;
    }
}

void FrameDamage::hashCells(Drawn& d, const QImage& frame) {
    d.first = nowHashes_.size();
    d.hashed = true;
    forCells(d.r, [&](const QRect& part) { nowHashes_.push_back(hashPixels(frame, part)); });
}

// Walks both sorted lists at once. A rectangle drawn in the same place as before
// is hashed cell by cell, so a flake crossing a pile dirties the pile's cells it
// crossed, not the whole pile. Its hashes from the frame before exist if it was in
// the same place then too; a sprite that has just stopped counts as changed once.
void FrameDamage::compare(const QImage& frame) {
    nowHashes_.clear();
    size_t i = 0, j = 0;
    while (i < before_.size() || j < now_.size()) {
        if (j == now_.size() || (i < before_.size() && before_[i].key < now_[j].key)) {
            mark(before_[i++].r);
        } else if (i == before_.size() || now_[j].key < before_[i].key) {
            mark(now_[j++].r);
        } else {
            Drawn& d = now_[j++];
            const Drawn& was = before_[i++];
            hashCells(d, frame);
            if (!was.hashed) {
                mark(d.r);
                continue;
            }
            const uint64_t* a = beforeHashes_.data() + was.first;
            const uint64_t* b = nowHashes_.data() + d.first;
            forCells(d.r, [&](const QRect& part) {
                if (*a++ != *b++) mark(part);
            });
        }
    }
}

void FrameDamage::collect() {
    // Runs of changed tiles per row (in tile units); a run with the same columns as
    // one on the row above extends that one's rectangle.
    std::vector<QRect>& runs = runs_;
    std::vector<size_t>& open = open_; // rectangles ending on the row above, left to right
    std::vector<size_t>& next = next_;
    runs.clear();
    open.clear();
    for (int row = 0; row < rows_; ++row) {
        next.clear();
        if (!rowDirty_[row]) {
            open.clear();
            continue;
        }
        const uint8_t* m = dirty_.data() + static_cast<size_t>(row) * columns_;
        size_t k = 0;
        for (int col = nextDirty(m, 0, columns_); col < columns_;
             col = nextDirty(m, col, columns_)) {
            const int first = col;
            while (col < columns_ && m[col]) ++col;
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
    }
    double area = 0;
    for (const QRect& t : runs) {
        const QRect px = QRect(t.left() * tile_, t.top() * tile_, t.width() * tile_,
                               t.height() * tile_)
                             .intersected(QRect(QPoint(), frame_));
        rects_.push_back(px);
        area += double(px.width()) * px.height();
    }
    const double whole = double(frame_.width()) * frame_.height();
    dirtyShare_ = whole > 0 ? area / whole : 0;
    const double weighed = area + rectPixels_ * static_cast<double>(rects_.size());
    if (whole > 0 && weighed > fullShare_ * whole) {
        rects_.assign(1, QRect(QPoint(), frame_));
        dirtyShare_ = 1;
    }
}

const std::vector<QRect>& FrameDamage::update(const std::vector<QRect>& drawn,
                                              const QImage& frame) {
    rects_.clear();
    if (frame.size() != frame_) *this = FrameDamage(frame.size(), tile_, fullShare_, rectPixels_);
    const QRect all(QPoint(), frame_);
    now_.clear();
    for (const QRect& r : drawn) {
        const QRect in = r.intersected(all);
        if (!in.isEmpty()) now_.push_back({sortKey(in), in});
    }
    std::sort(now_.begin(), now_.end(),
              [](const Drawn& a, const Drawn& b) { return a.key < b.key; });
    compare(frame);
    if (invalid_) {
        invalid_ = false;
        if (!all.isEmpty()) rects_.push_back(all);
        dirtyShare_ = all.isEmpty() ? 0 : 1;
    } else {
        collect();
    }
    for (int row = 0; row < rows_; ++row) {
        if (!rowDirty_[row]) continue;
        std::memset(dirty_.data() + static_cast<size_t>(row) * columns_, 0, columns_);
        rowDirty_[row] = 0;
    }
    std::swap(before_, now_);
    std::swap(beforeHashes_, nowHashes_);
    return rects_;
}

} // namespace snihoviia
