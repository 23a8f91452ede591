#pragma once

#include <QImage>
#include <QRect>

#include <algorithm>

namespace dizerivuz {

// Pixels of a pane's picture that are not the black clear colour.
inline int LitPixels(const QImage &image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += (image.pixel(x, y) & 0xFFFFFF) != 0;
    return lit;
}

// The same, leaving out a rectangle of the picture (the line the window shows over its panes).
inline int LitPixelsOutside(const QImage &image, const QRect &left) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += !left.contains(x, y) && (image.pixel(x, y) & 0xFFFFFF) != 0;
    return lit;
}

// Pixels that differ between two pictures, over the part they share.
inline int DifferentPixels(const QImage &a, const QImage &b) {
    int different = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            different += a.pixel(x, y) != b.pixel(x, y);
    return different;
}

} // namespace dizerivuz
