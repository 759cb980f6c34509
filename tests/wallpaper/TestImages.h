#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Image files made by the tests themselves, including broken and hostile ones.
namespace testimages {

QByteArray encode(const QImage& img, const char* format, int quality = 95);

// A JPEG with an Exif block whose orientation tag is `orientation` (6: turn 90° clockwise).
QByteArray withOrientation(const QByteArray& jpeg, int orientation);

// A small, well-formed JPEG whose frame header claims w × h pixels (at most 65535).
QByteArray jpegClaiming(int w, int h);

// A well-formed PNG whose header claims w × h pixels, with a few rows of real data.
QByteArray pngClaiming(quint32 w, quint32 h);

void writeFile(const QString& path, const QByteArray& bytes);

// Horizontal bands, top to bottom: each (rows, colour) pair in turn.
QImage bands(int w, const std::vector<std::pair<int, QRgb>>& rows);
// Vertical bands, left to right.
QImage columns(int h, const std::vector<std::pair<int, QRgb>>& cols);

} // namespace testimages
