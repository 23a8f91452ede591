#pragma once

#include "BitmapError.h"
#include "Memory.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

namespace dizerivuz {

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

    // Reads 1-, 2-, 4-, 8-, 16-, 24- and 32-bit pictures, palettes, RLE4 and RLE8, bit fields,
    // top-down rows, OS/2 and Windows V4/V5 headers. Throws TBitmapError with the reason (also when
    // the pixel data is cut short, or the picture would not fit in the available memory); the
    // bitmap is then empty.
    void LoadFromFile(const QString &fileName,
                      const TAvailableMemory &available = SystemAvailableMemory);

    // The size a file's headers declare, after checking them; nothing of the pixels is read.
    // Throws TBitmapError like LoadFromFile.
    static QSize ReadDimensions(const QString &fileName);

    int Width() const;
    int Height() const;

    // Column 0 is the left edge and row 0 the top edge, whatever the file's row order.
    // Throws TBitmapError outside the picture.
    TRgb Pixel(int x, int y) const;

    // The decoded picture, for readers that walk it row by row: always Format_RGB32 (or null).
    const QImage &Image() const { return Picture; }

private:
    QImage Picture;
};

} // namespace dizerivuz
