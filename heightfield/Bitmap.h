#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace dizerivuz {

// Why a bitmap could not be read.
class TBitmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TRgb {
    std::uint8_t R;
    std::uint8_t G;
    std::uint8_t B;
};

// The picture the load command fills: a Windows bitmap read by content, never by extension.
class TBitmap {
public:
    // Setting either dimension to 0 empties the bitmap.
    void SetWidth(int width);
    void SetHeight(int height);

    // Throws TBitmapError with the reason; the bitmap is then empty.
    void LoadFromFile(const QString &fileName);

    int Width() const;
    int Height() const;

    // Column 0 is the left edge and row 0 the top edge, whatever the file's row order.
    TRgb Pixel(int x, int y) const;

    // The decoded picture, for readers that walk it row by row.
    const QImage &Image() const { return Picture; }

private:
    QImage Picture;
};

} // namespace dizerivuz
