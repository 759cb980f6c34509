/*
 * Draws the changed rectangles into the sink's limited buffer and sends them in batches.
 * drawChanged() updates the damage, then cuts the rectangles into pieces that fill the buffer;
 * when no further row fits, drawBatch() draws and sends what has gathered and a new buffer is
 * acquired. Every batch walks all the ops in order, so stacking is right in each piece, but a
 * small buffer means more walks.
 */
#include "FrameSink.h"

#include "Blend.h"
#include "Overlap.h"

#include <algorithm>
#include <cstring>

namespace snihoviia {

FrameSink::~FrameSink() = default;

namespace {

// One batch: pieces of the rectangles [firstRect, lastRect] of the frame's list, in
// that order, several pieces to a rectangle where it was cut.
struct Batch {
    std::vector<Piece> pieces;
    std::vector<size_t> rectOf; // per piece
    std::vector<size_t> firstPiece; // per rectangle from firstRect, and one past the last
    std::vector<QImage> views; // per piece, over the buffer
    size_t firstRect = 0;
    size_t used = 0; // pixels of the buffer
};

void drawBatch(FrameSink& sink, uint32_t* buffer, Batch& b, FrameDamage& damage,
               const std::vector<QRect>& rects, const std::vector<DrawOp>& ops) {
    b.views.clear();
    for (const Piece& p : b.pieces) {
        uint32_t* at = buffer + p.offset;
        // The buffer may still hold an earlier batch, and blending needs a transparent start.
        std::memset(at, 0, size_t(p.rect.width()) * p.rect.height() * 4);
        b.views.emplace_back(reinterpret_cast<uchar*>(at), p.rect.width(), p.rect.height(),
                             qsizetype(p.rect.width()) * 4, QImage::Format_ARGB32_Premultiplied);
    }
    b.firstPiece.clear();
    const size_t lastRect = b.rectOf.back();
    // Pieces of rectangle `id` run from its entry to the next one: with firstRect 3 and rectOf 3,
    // 3, 4 the entries are 0, 2, 3. The extra entry at the end closes the last rectangle.
    for (size_t k = 0, id = b.firstRect; id <= lastRect + 1; ++id) {
        while (k < b.rectOf.size() && b.rectOf[k] < id) ++k;
        b.firstPiece.push_back(k);
    }
    auto drawInto = [&](size_t id, const DrawOp& op) {
        // An op may also meet rectangles that belong to other batches.
        if (id < b.firstRect || id > lastRect) return;
        for (size_t k = b.firstPiece[id - b.firstRect]; k < b.firstPiece[id - b.firstRect + 1]; ++k) {
            const QRect area = overlap(op.rect, b.pieces[k].rect);
            if (area.isEmpty()) continue;
            blendOver(b.views[k], area.topLeft() - b.pieces[k].rect.topLeft(), op.image,
                      area.translated(-op.rect.topLeft()), op.opacity);
        }
    };
    for (const DrawOp& op : ops) {
        if (damage.sendsWhole()) { // one rectangle, the whole frame
            drawInto(0, op);
            continue;
        }
        damage.forRedrawRectsMeeting(op.rect, [&](const QRect& r) {
            // The index comes from the address, which works only because `rects` is the very
            // vector the damage iterates over; when the whole frame is sent it is another one,
            // hence the branch above.
            drawInto(size_t(&r - rects.data()), op);
        });
    }
    b.views.clear();
    sink.send(b.pieces);
}

} // namespace

const std::vector<QRect>& drawChanged(FrameSink& sink, FrameDamage& damage,
                                      const std::vector<DrawOp>& ops) {
    damage.update(ops);
    const std::vector<QRect>& rects = damage.sendRects();
    if (rects.empty()) return rects;
    const size_t capacity = std::max<size_t>(1, sink.capacity());
    thread_local Batch b;
    b.pieces.clear();
    b.rectOf.clear();
    b.used = 0;
    b.firstRect = 0;
    uint32_t* buffer = sink.acquire();
    auto flush = [&](size_t nextRect) {
        drawBatch(sink, buffer, b, damage, rects, ops);
        b.pieces.clear();
        b.rectOf.clear();
        b.used = 0;
        b.firstRect = nextRect;
        buffer = sink.acquire();
    };
    for (size_t id = 0; id < rects.size(); ++id) {
        const QRect& r = rects[id];
        const int columns = int(std::min<size_t>(size_t(r.width()), capacity));
        for (int x = r.left(); x <= r.right(); x += columns) {
            const int w = std::min(columns, r.right() + 1 - x);
            for (int y = r.top(); y <= r.bottom();) {
                // With a capacity of 1000, 300 used and a width of 200, three rows fit. After a
                // flush at least one does, since `w` never exceeds the capacity, so the loop
                // always advances.
                const size_t rowsFree = (capacity - b.used) / size_t(w);
                if (rowsFree == 0) {
                    // The current rectangle goes on in the next batch, so that batch starts with
                    // `id`, not the one after.
                    flush(id);
                    continue;
                }
                const int h = int(std::min<size_t>(rowsFree, size_t(r.bottom() + 1 - y)));
                b.pieces.push_back({QRect(x, y, w, h), b.used});
                b.rectOf.push_back(id);
                b.used += size_t(w) * h;
                y += h;
            }
        }
    }
    if (!b.pieces.empty()) {
        drawBatch(sink, buffer, b, damage, rects, ops);
        b.pieces.clear();
    }
    return rects;
}

} // namespace snihoviia
