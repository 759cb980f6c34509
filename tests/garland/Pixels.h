#pragma once

#include "garland/GarlandArt.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace snihoviia::test {

// The pixel of a garland picture drawn at `scale` under the design-frame point (x, y):
// design units, y down, ledge line at 0. QImage row 0 is the picture's top.
inline QColor designPixel(const QImage& img, double scale, double x, double y) {
    using namespace GarlandArt;
    const int col = static_cast<int>(std::floor(x * size * scale));
    const int row = static_cast<int>(std::floor(img.height() - (designEdge - y) * size * scale));
    return img.pixelColor(std::clamp(col, 0, img.width() - 1),
                          std::clamp(row, 0, img.height() - 1));
}

// Largest channel difference between two colours, 0…255, alpha included.
inline int colourDistance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

inline QColor glassColour(int index) {
    const GarlandArt::Rgb& c = GarlandArt::glass[index];
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b));
}

// Sum of alpha over one pixel column.
inline long columnAlpha(const QImage& img, int col) {
    long sum = 0;
    for (int row = 0; row < img.height(); ++row)
        sum += qAlpha(img.pixel(col, row));
    return sum;
}

// FNV-1a over every pixel's bytes, row by row without the padding: a golden value
// for a picture that must come out the same in every run.
inline uint64_t pixelHash(const QImage& img) {
    uint64_t h = 14695981039346656037ull;
    for (int row = 0; row < img.height(); ++row) {
        const uchar* p = img.constScanLine(row);
        for (qsizetype i = 0; i < qsizetype(img.width()) * 4; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

} // namespace snihoviia::test
