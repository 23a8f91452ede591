#pragma once

#include <QImage>

namespace dizerivuz {

// Pixels of a pane's picture that are not the black clear colour.
inline int LitPixels(const QImage &image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += (image.pixel(x, y) & 0xFFFFFF) != 0;
    return lit;
}

} // namespace dizerivuz
