#include "StreamCheck.h"

#include <cstring>

namespace snihoviia {

namespace {

using Byte = unsigned char;

bool isRestart(Byte m) {
    return m >= 0xD0 && m <= 0xD7;
}

// Index of the next marker's 0xFF after entropy-coded data starting at i, or n.
// Inside the data 0xFF is followed by a stuffed zero, a restart marker or more 0xFF.
qsizetype skipEntropyData(const Byte* d, qsizetype n, qsizetype i) {
    while (i < n) {
        const void* ff = std::memchr(d + i, 0xFF, static_cast<size_t>(n - i));
        if (!ff) return n;
        i = static_cast<const Byte*>(ff) - d;
        if (i + 1 >= n) return n;
        const Byte b = d[i + 1];
        if (b == 0x00 || isRestart(b) || b == 0xFF) {
            i += b == 0xFF ? 1 : 2;
            continue;
        }
        return i;
    }
    return n;
}

// Walks the segments from start-of-image to end-of-image.
bool jpegComplete(const Byte* d, qsizetype n) {
    qsizetype i = 2;
    while (true) {
        // The decoder skips stray bytes between segments; so does this walk.
        while (i < n && d[i] != 0xFF)
            ++i;
        while (i < n && d[i] == 0xFF)
            ++i;
        if (i >= n) return false;
        const Byte m = d[i++];
        if (m == 0xD9) return true;
        if (m == 0x00 || m == 0x01 || isRestart(m)) continue; // no length field
        if (i + 2 > n) return false;
        const int length = (d[i] << 8) | d[i + 1];
        if (length < 2) return false;
        i += length;
        if (i > n) return false;
        if (m == 0xDA) i = skipEntropyData(d, n, i);
    }
}

} // namespace

bool streamComplete(const QByteArray& bytes) {
    const auto* d = reinterpret_cast<const Byte*>(bytes.constData());
    const qsizetype n = bytes.size();
    const bool jpeg = n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
    return !jpeg || jpegComplete(d, n);
}

} // namespace snihoviia
