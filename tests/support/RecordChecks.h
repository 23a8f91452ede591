#pragma once

// The record a picture must give by the rule written plainly, and records compared bit for bit
// (Records.h) as a test expects them.

#include "Loader.h"
#include "Records.h"

#include <gtest/gtest.h>

#include <string>

namespace dizerivuz {

// The load written plainly, step by step: heights and colours column by column from the
// bitmap's pixels (bytes, or 16-bit channels for a picture that keeps them), every normal set to
// 1, then the normal pass with the points' own coordinates.
inline THeightField PlainLoad(const TBitmap &bitmap) {
    const QImage &image = bitmap.Image();
    const bool wide = image.format() == QImage::Format_RGBX64;
    THeightField f;
    f.GridWidth = bitmap.Width();
    f.GridHeight = bitmap.Height();
    f.Heights.resize(f.GridWidth);
    f.Normals.resize(f.GridWidth);
    f.Colors.resize(f.GridWidth);
    for (int x = 0; x < f.GridWidth; ++x) {
        f.Heights[x].resize(f.GridHeight);
        f.Normals[x].resize(f.GridHeight);
        f.Colors[x].resize(f.GridHeight);
    }
    for (int x = 0; x < f.GridWidth; ++x)
        for (int y = 0; y < f.GridHeight; ++y) {
            int r, g, b;
            if (wide) {
                const QRgba64 p = reinterpret_cast<const QRgba64 *>(image.constScanLine(y))[x];
                r = p.red(), g = p.green(), b = p.blue();
                f.Heights[x][y] = static_cast<Extended>(r + g + b) / 3.0L / 2570.0L;
                f.Colors[x][y] = {static_cast<float>(r / 65535.0), static_cast<float>(g / 65535.0),
                                  static_cast<float>(b / 65535.0)};
            } else {
                const TRgb p = bitmap.Pixel(x, y);
                r = p.R, g = p.G, b = p.B;
                f.Heights[x][y] = static_cast<Extended>(r + g + b) / 3.0L / 10.0L;
                f.Colors[x][y] = {static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
                                  static_cast<float>(b / 255.0)};
            }
            f.Normals[x][y] = {{1, 1, 1}};
        }
    for (int x = 0; x <= f.GridWidth - 2; ++x)
        for (int y = 0; y <= f.GridHeight - 2; ++y) {
            TNormal &n = f.Normals[x][y];
            CalcNormal(x, f.Heights[x][y], y, x + 1, f.Heights[x + 1][y], y, x + 1,
                       f.Heights[x + 1][y + 1], y + 1, n[1], n[2], n[3]);
        }
    return f;
}

// Exact sizes and bitwise equal values (RecordDifference).
inline void ExpectSameRecord(const THeightField &got, const THeightField &want,
                             const std::string &what) {
    if (const std::optional<std::string> difference = RecordDifference(got, want))
        ADD_FAILURE() << what << ": " << *difference;
}

} // namespace dizerivuz
