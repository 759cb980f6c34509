#pragma once

#include "FrameDamage.h"

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace snihoviia {

// A part of a frame drawn in a sink's buffer: the pixels of `rect` (device pixels
// of the frame), `rect.width()` to a row, from `offset` pixels into the buffer.
struct Piece {
    QRect rect;
    size_t offset = 0;
};

// Where the changed parts of a frame are drawn before they go to the screen: a
// buffer of a few hundred KB, reused piece by piece, so no whole frame is kept.
class FrameSink {
public:
    virtual ~FrameSink();
    // Pixels (premultiplied ARGB32) the buffer holds; at least one.
    virtual size_t capacity() const = 0;
    // The buffer to draw the next batch in, once the screen has read what was last
    // sent from it.
    virtual uint32_t* acquire() = 0;
    // Sends `pieces`, drawn in the buffer acquire() gave last, to their places.
    virtual void send(const std::vector<Piece>& pieces) = 0;
};

// Brings the screen, which shows the frame of the damage's last update, up to the
// frame of `ops`: each rectangle to send is drawn afresh (cleared, then every op
// that meets it, in order) into the sink's buffer, cut into rows (and columns, if
// wider than the buffer) where it does not fit, and sent when the buffer is full
// and at the end. Returns the rectangles sent.
const std::vector<QRect>& drawChanged(FrameSink& sink, FrameDamage& damage,
                                      const std::vector<DrawOp>& ops);

} // namespace snihoviia
