#pragma once

#include "PictureRead.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace dizerivuz {

// What the headers of a Windows or OS/2 bitmap say, checked against the file's real size.
struct TBmpHeader {
    enum TCompression { Uncompressed, Rle8, Rle4 };

    std::int32_t Width = 0;
    std::int32_t Height = 0; // always positive; see TopDown
    bool TopDown = false;
    int BitCount = 0;
    TCompression Compression = Uncompressed;
    std::uint32_t InfoSize = 0;
    std::uint64_t PixelOffset = 0;
    // Channel masks of 16- and 32-bit pictures; the alpha mask is never used for colour.
    std::uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;
    // Palette of 1- to 8-bit pictures; entries past PaletteSize read as black.
    int PaletteSize = 0;
    QRgb Palette[256] = {};
};

// Parses and checks the headers (and the palette, unless headerOnly). Throws TBitmapError with the
// reason for anything that is not a bitmap this program reads. fileSize is the size of the whole
// file, of which data holds the first size bytes.
TBmpHeader ParseBmpHeader(const unsigned char *data, std::size_t size, std::uint64_t fileSize,
                          bool headerOnly = false);

// Checks that the pixel data is all there: every row of an uncompressed picture, or a run-length
// stream that reaches its end marker or its last row without running off the end of the file.
// Throws TBitmapError if not.
void CheckPixelData(const TBmpHeader &header, const unsigned char *data, std::size_t size);

// Decodes the run-length stream of an RLE8 or RLE4 picture into picture (Width x Height,
// Format_RGB32), checking it on the way as CheckPixelData does: pixels the stream skips are
// palette entry 0. Runs are laid out as in an 8-bit picture with rows padded to four bytes,
// stored from the top row down: a run past the end of a row goes on through the padding into the
// row below, and is cut off at the end of the bottom row; a delta past the picture stops at its
// last column or top row.
void DecodeRunLengths(const TBmpHeader &header, const unsigned char *data, std::size_t size,
                      QImage &picture);

// A run-length stream can cover at most 255 columns per two of its bytes (a run) and reach at
// most 255 rows further down per four (a delta); the end-of-line and end-of-bitmap codes leave
// the rest of a row or of the picture as it is. Throws TBitmapError for a run-length picture
// wider or higher than the stream between its pixel offset and fileSize could ever reach: a
// few bytes cannot describe a picture of gigabytes. Nothing for other pictures.
void CheckRunLengthReach(const TBmpHeader &header, std::uint64_t fileSize);

// How far the picture reaches into its file: to the last byte of its last row, or to the end of
// its run-length stream (its end-of-bitmap code, or the end of its last row), found as the
// stream arrives. Whatever follows is not part of the picture and is never read.
TPictureReach BmpReach(const TBmpHeader &header);

// Bytes from one row of an uncompressed picture to the next, and the bytes a row's pixels use.
std::uint64_t RowStride(const TBmpHeader &header);
std::uint64_t RowBytes(const TBmpHeader &header);

// Decodes one row of an uncompressed picture (RowBytes bytes at src) into 32-bit RGB.
void DecodeRow(const TBmpHeader &header, const unsigned char *src, QRgb *dst);

} // namespace dizerivuz
