/*
 * Builds the image files that the tests feed to the decoder, in memory and without fixtures on
 * disk. Sound pictures are painted from colour bands and encoded by Qt. The special ones are then
 * made byte by byte: a JPEG gets an orientation block or a false frame size, and a PNG is
 * assembled chunk by chunk with valid checksums, so that a decoder cannot reject it for a bad
 * checksum before it meets the claimed size.
 */
#include "TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

namespace testimages {

namespace {

// Exif data here is little-endian while JPEG segment lengths are big-endian: 0x0112 becomes 12 01
// or 01 12.
void put16(QByteArray& b, int v, bool bigEndian) {
    if (bigEndian) {
        b.append(char(v >> 8));
        b.append(char(v & 0xFF));
    } else {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    }
}

void put32be(QByteArray& b, quint32 v) {
    for (int s = 24; s >= 0; s -= 8)
        b.append(char((v >> s) & 0xFF));
}

quint32 crc32(const QByteArray& data) {
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) {
        // char may be signed; without the cast, bytes from 0x80 up would be sign-extended and
        // spoil the upper bits.
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void pngChunk(QByteArray& png, const char* type, const QByteArray& data) {
    // The length counts the data alone, while the checksum also covers the four type letters.
    put32be(png, static_cast<quint32>(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    png += body;
    put32be(png, crc32(body));
}

} // namespace

QByteArray encode(const QImage& img, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buf, format, quality));
    return bytes;
}

QByteArray withOrientation(const QByteArray& jpeg, int orientation) {
    // Exif: little-endian TIFF header, one IFD with the single orientation entry.
    QByteArray p("Exif\0\0", 6);
    p.append("II*\0", 4);
    // Offsets count from the "II", and this header is itself 8 bytes long.
    p.append("\x08\0\0\0", 4); // offset of the first IFD
    put16(p, 1, false);        // one entry
    put16(p, 0x0112, false);   // orientation
    put16(p, 3, false);        // SHORT
    p.append("\x01\0\0\0", 4); // count 1
    put16(p, orientation, false);
    // A value field is 4 bytes wide; the orientation fills two and these pad the rest.
    put16(p, 0, false);
    p.append("\0\0\0\0", 4); // no next IFD
    QByteArray app1("\xFF\xE1", 2);
    // The length includes its own two bytes but not the marker: 32 bytes of Exif give 34.
    put16(app1, static_cast<int>(p.size()) + 2, true);
    app1 += p;
    QByteArray out = jpeg;
    out.insert(2, app1); // right after start-of-image
    return out;
}

QByteArray jpegClaiming(int w, int h) {
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(qRgb(90, 120, 200));
    QByteArray jpeg = encode(img, "JPEG");
    // Baseline frame header: FF C0, length, precision, height, width.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0);
    // Only the size fields change, so the scan data still describes 64 × 64 pixels. 65000 is
    // written as FD E8.
    jpeg[sof + 5] = char(h >> 8);
    jpeg[sof + 6] = char(h & 0xFF);
    jpeg[sof + 7] = char(w >> 8);
    jpeg[sof + 8] = char(w & 0xFF);
    return jpeg;
}

QByteArray pngClaiming(quint32 w, quint32 h) {
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray ihdr;
    put32be(ihdr, w);
    put32be(ihdr, h);
    ihdr.append("\x08\x02\0\0\0", 5); // 8-bit RGB, no interlace
    pngChunk(png, "IHDR", ihdr);
    // Four rows of grey, filter byte 0 each: far less than the header promises.
    QByteArray rows;
    // For w = 100000 each row is 300001 bytes before compression, and being uniform it shrinks to
    // very little.
    for (int r = 0; r < 4; ++r)
        rows += QByteArray(1, '\0') + QByteArray(int(w) * 3, '\x80');
    pngChunk(png, "IDAT", qCompress(rows).mid(4)); // qCompress prefixes a length
    pngChunk(png, "IEND", {});
    return png;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Truncating matters when a test reuses a name: a shorter file would otherwise keep the tail
    // of the longer one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QImage bands(int w, const std::vector<std::pair<int, QRgb>>& rows) {
    // The height is the sum of the bands, so they cover every pixel of an image that starts
    // uninitialised.
    int h = 0;
    for (auto& r : rows)
        h += r.first;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    int y = 0;
    for (auto& [n, c] : rows) {
        p.fillRect(0, y, w, n, QColor::fromRgb(c));
        y += n;
    }
    return img;
}

QImage columns(int h, const std::vector<std::pair<int, QRgb>>& cols) {
    // Works as bands() does, with the width as the sum.
    int w = 0;
    for (auto& c : cols)
        w += c.first;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    int x = 0;
    for (auto& [n, c] : cols) {
        p.fillRect(x, 0, n, h, QColor::fromRgb(c));
        x += n;
    }
    return img;
}

} // namespace testimages
