#pragma once

// Records compared bit for bit, and the record a picture must give by the rule written plainly.

#include "Loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace dizerivuz {

// Bitwise, so that a value off in its last bit (or a zero of the other sign) is caught.
inline bool Same(Extended a, Extended b) {
    return std::memcmp(&a, &b, 10) == 0;
}
inline bool Same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string Str(Extended v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", v);
    return text;
}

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

// Exact sizes and bitwise equal values.
inline void ExpectSameRecord(const THeightField &got, const THeightField &want,
                             const std::string &what) {
    ASSERT_EQ(got.GridWidth, want.GridWidth) << what;
    ASSERT_EQ(got.GridHeight, want.GridHeight) << what;
    ASSERT_EQ(got.Heights.size(), want.Heights.size()) << what;
    ASSERT_EQ(got.Normals.size(), want.Normals.size()) << what;
    ASSERT_EQ(got.Colors.size(), want.Colors.size()) << what;
    int wrong = 0;
    for (std::size_t x = 0; x < want.Heights.size(); ++x) {
        ASSERT_EQ(got.Heights[x].size(), want.Heights[x].size()) << what << " column " << x;
        ASSERT_EQ(got.Normals[x].size(), want.Normals[x].size()) << what << " column " << x;
        ASSERT_EQ(got.Colors[x].size(), want.Colors[x].size()) << what << " column " << x;
        for (std::size_t y = 0; y < want.Heights[x].size() && wrong < 5; ++y) {
            const TNormal &gn = got.Normals[x][y], &wn = want.Normals[x][y];
            const TVertexColor &gc = got.Colors[x][y], &wc = want.Colors[x][y];
            const bool ok = Same(got.Heights[x][y], want.Heights[x][y]) && Same(gn[1], wn[1]) &&
                            Same(gn[2], wn[2]) && Same(gn[3], wn[3]) && Same(gc.R, wc.R) &&
                            Same(gc.G, wc.G) && Same(gc.B, wc.B);
            if (!ok) {
                ++wrong;
                ADD_FAILURE() << what << " differs at (" << x << ", " << y << "): height "
                              << Str(got.Heights[x][y]) << " vs " << Str(want.Heights[x][y])
                              << ", colour " << gc.R << " " << gc.G << " " << gc.B << " vs " << wc.R
                              << " " << wc.G << " " << wc.B << ", normal " << Str(gn[1]) << " "
                              << Str(gn[2]) << " " << Str(gn[3]) << " vs " << Str(wn[1]) << " "
                              << Str(wn[2]) << " " << Str(wn[3]);
            }
        }
    }
}

} // namespace dizerivuz
