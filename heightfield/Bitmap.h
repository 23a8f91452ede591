#pragma once

#include "BitmapError.h"
#include "Memory.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

namespace dizerivuz {

struct TRgb {
    std::uint8_t R;
    std::uint8_t G;
    std::uint8_t B;
};

// What a load is doing: reading the file, decoding its pixels, building the record's grids (the
// heights, colours and normals, made together).
enum class TLoadPhase { Reading, Decoding, Building };
// Told now and then how far a load has come in a phase (0 to 1). It may throw TLoadCancelled
// to stop the load, which then gives everything back as a failed load does.
using TLoadProgress = std::function<void(TLoadPhase phase, double done)>;
struct TLoadCancelled {};

// What a load may take and read besides the picture itself.
struct TLoadPolicy {
    // The picture is read to build a record: its grids count in the memory it claims.
    bool BuildsGrids = false;
    // Memory the graphics stack must keep, counted in the claim too.
    TGraphicsReserve Graphics;
    // What the process keeps besides (the record on screen), which is not the stack's.
    std::uint64_t Kept = 0;
    // Pipes, FIFOs and devices are read whole, waiting for their data as cat does, and "-" is
    // standard input; otherwise anything but a regular file is refused without waiting.
    bool ReadsStreams = false;
    TLoadProgress Progress;
};

// The picture the load command fills: a Windows bitmap read by content, never by extension.
class TBitmap {
public:
    // Setting either dimension to 0 empties the bitmap.
    void SetWidth(int width);
    void SetHeight(int height);

    // Reads 1-, 2-, 4-, 8-, 16-, 24- and 32-bit pictures, palettes, RLE4 and RLE8, bit fields,
    // top-down rows, OS/2 and Windows V4/V5 headers. The file is read once, as far as its pixel
    // data reaches (what trails it is never read), and decoded from that one copy; a file
    // rewritten while it is read is refused, never decoded half old and half new. Throws
    // TBitmapError with the reason (also when the pixel data is cut short, or the picture would
    // not fit in the available memory: checked before anything big is allocated); the bitmap is
    // then empty.
    void LoadFromFile(const QString &fileName, const TAvailableMemory &available = SystemMemoryRoom,
                      const TLoadPolicy &policy = {});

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
