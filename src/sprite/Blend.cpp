/*
 * Lays one premultiplied image over another, row by row. blendOver() checks the formats, clips
 * both rectangles and turns the opacity into a whole number from 1 to 255; blendRow() then works
 * on bare 32-bit pixels and relies on those bounds. With SSE2 four pixels go at a time and over()
 * finishes what is left of the row; without it over() does every non-zero pixel. Both ways round
 * alike, so the result does not depend on which one drew a pixel.
 */
#include "Blend.h"

#include "Overlap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace snihoviia {

namespace {

// x · a / 255 for the four channels of x, rounded, a in 0..255.
inline uint32_t byteMul(uint32_t x, uint32_t a) {
    // Two channels sit 16 bits apart in one word, and a product with its half is at most 255 · 255
    // + 128 = 65153, so nothing spills into the next channel. Adding the high byte before the
    // shift makes it a division by 255: 200 · 128 + 128 = 25728, plus 100, shifted by 8 gives 100.
    uint32_t rb = (x & 0xff00ff) * a + 0x800080;
    rb = ((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
    uint32_t ag = ((x >> 8) & 0xff00ff) * a + 0x800080;
    ag = (ag + ((ag >> 8) & 0xff00ff)) & 0xff00ff00;
    return rb | ag;
}

inline uint32_t over(uint32_t s, uint32_t d, uint32_t opacity) {
    if (opacity != 255) s = byteMul(s, opacity);
    // The plain sum cannot carry between channels: a premultiplied colour is at most its alpha,
    // and what is kept of d at most 255 less that alpha.
    return s + byteMul(d, 255 - (s >> 24));
}

#ifdef __SSE2__
// The same for two pixels in 16-bit lanes, `a` holding each pixel's factor in its
// four lanes.
inline __m128i byteMul16(__m128i x, __m128i a) {
    const __m128i half = _mm_set1_epi16(0x80);
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, a), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Each pixel's alpha spread over its four 16-bit lanes, for the pixels of `lo`
// and `hi` halves of four pixels.
inline void alphas(__m128i px, __m128i& lo, __m128i& hi) {
    __m128i a = _mm_srli_epi32(px, 24);
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    lo = _mm_unpacklo_epi32(a, a);
    hi = _mm_unpackhi_epi32(a, a);
}

void blendRow(uint32_t* d, const uint32_t* s, int n, uint32_t opacity) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i op = _mm_set1_epi16(static_cast<short>(opacity));
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(src, zero));
        if (clear == 0xffff) continue; // the transparent part of a flake or a pile
        __m128i slo = _mm_unpacklo_epi8(src, zero);
        __m128i shi = _mm_unpackhi_epi8(src, zero);
        if (opacity != 255) {
            slo = byteMul16(slo, op);
            shi = byteMul16(shi, op);
            // Packed back because the alphas and the final sum are both taken from src.
            src = _mm_packus_epi16(slo, shi);
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(src, 24),
                                                     _mm_set1_epi32(255))) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), src); // opaque: covers
            continue;
        }
        __m128i alo, ahi;
        alphas(src, alo, ahi);
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
        const __m128i dlo = byteMul16(_mm_unpacklo_epi8(dst, zero), _mm_sub_epi16(full, alo));
        const __m128i dhi = byteMul16(_mm_unpackhi_epi8(dst, zero), _mm_sub_epi16(full, ahi));
        const __m128i out = _mm_add_epi8(src, _mm_packus_epi16(dlo, dhi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), out);
    }
    for (; x < n; ++x)
        if (s[x]) d[x] = over(s[x], d[x], opacity);
}
#else
void blendRow(uint32_t* d, const uint32_t* s, int n, uint32_t opacity) {
    for (int x = 0; x < n; ++x)
        if (s[x]) d[x] = over(s[x], d[x], opacity);
}
#endif

} // namespace

void blendOver(QImage& dst, QPoint to, const QImage& src, QRect from, double opacity) {
    // Written as a negation so that a NaN opacity is refused too.
    if (!(opacity > 0) || dst.format() != QImage::Format_ARGB32_Premultiplied ||
        src.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    from = overlap(from, src.rect());
    QRect target = overlap(QRect(to, from.size()), dst.rect());
    if (target.isEmpty()) return;
    // What clipping took off the target's left and top is skipped in the source as well: with `to`
    // at x = -3, reading starts three columns further in.
    from = QRect(from.topLeft() + (target.topLeft() - to), target.size());
    const auto alpha = static_cast<uint32_t>(std::lround(std::min(1.0, opacity) * 255));
    if (alpha == 0) return;
    const qsizetype dstStride = dst.bytesPerLine();
    const qsizetype srcStride = src.bytesPerLine();
    uchar* drow = dst.bits() + target.top() * dstStride + 4 * target.left();
    const uchar* srow = src.constBits() + from.top() * srcStride + 4 * from.left();
    for (int y = 0; y < target.height(); ++y, drow += dstStride, srow += srcStride)
        blendRow(reinterpret_cast<uint32_t*>(drow), reinterpret_cast<const uint32_t*>(srow),
                 target.width(), alpha);
}

} // namespace snihoviia
