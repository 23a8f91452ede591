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

// The picture the load command fills, read by content, never by extension: a Windows bitmap (by
// the program's own decoder), PNG, JPEG, TIFF, WebP, or PBM, PGM and PPM.
class TBitmap {
public:
    // Setting either dimension to 0 empties the bitmap.
    void SetWidth(int width);
    void SetHeight(int height);

    // Bitmaps of 1, 2, 4, 8, 16, 24 and 32 bits, palettes, RLE4 and RLE8, bit fields, top-down
    // rows, OS/2 and Windows V4/V5 headers; PNG of every colour type and depth, interlaced too;
    // baseline and progressive JPEG; TIFF in strips or tiles, uncompressed, LZW, Deflate or
    // PackBits; lossy and lossless WebP; PBM, PGM and PPM, plain or raw, of 8 or 16 bits. The file
    // is read once, as far as the picture reaches where its kind tells (what trails it is never
    // read), and decoded from that one copy; a file rewritten while it is read is refused, never
    // decoded half old and half new. Its header is read first and the memory the load will take
    // is checked before anything big is allocated. Throws TBitmapError with the reason (also
    // when the pixels are cut short or damaged: a picture is read whole or not at all); the
    // bitmap is then empty.
    void LoadFromFile(const QString &fileName, const TAvailableMemory &available = SystemMemoryRoom,
                      const TLoadPolicy &policy = {});

    // The size a file's headers declare, after checking them; no pixel is decoded. Throws
    // TBitmapError like LoadFromFile.
    static QSize ReadDimensions(const QString &fileName);

    int Width() const;
    int Height() const;

    // Column 0 is the left edge and row 0 the top edge, whatever the file's row order; 16-bit
    // channels to the nearest byte. Throws TBitmapError outside the picture.
    TRgb Pixel(int x, int y) const;

    // The decoded picture, for readers that walk it row by row: Format_RGBX64 for pictures of 16
    // bits a channel, which keep their precision, Format_RGB32 for all others (or null).
    const QImage &Image() const { return Picture; }

private:
    QImage Picture;
};

} // namespace dizerivuz
