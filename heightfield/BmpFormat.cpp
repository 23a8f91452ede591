/*
 * Reads Windows and OS/2 bitmaps: it parses and checks the headers, tells how far into the file
 * the pixel data reaches, and decodes rows or run-length streams to 32-bit pixels. A load works in
 * two passes. The first bytes are parsed for the picture's size and reach, then the full copy is
 * parsed again, checked and decoded. Nothing is remembered between those steps, so each one starts
 * from ParseBmpHeader, and the later functions rely on the ranges it has enforced. Problems are
 * thrown as TBitmapError.
 */
#include "BmpFormat.h"

#include "BitmapError.h"
#include "PictureFormat.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dizerivuz {

namespace {

// Bitmap fields are little-endian and may lie at odd addresses, so they are put together byte by
// byte. Neither this nor U32 checks bounds: the caller must know that the bytes are there.
std::uint32_t U16(const unsigned char *p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t U32(const unsigned char *p) {
    // The casts come before the shifts because a byte promotes to int, where a top byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

[[noreturn]] void Fail(const std::string &why, TPictureProblem problem = TPictureProblem::Damaged) {
    throw TBitmapError(why, problem);
}

constexpr TPictureProblem Short = TPictureProblem::CutShort;
constexpr TPictureProblem Unsupported = TPictureProblem::Unsupported;

std::string RunLengthCutShort(std::uint64_t fileSize) {
    return "the compressed pixel data is cut short: the file ends at byte " +
           std::to_string(fileSize) + " before the stream's end";
}

// Both numbers are counted from the start of the file, headers included, so need is an end offset
// and not an amount of pixel data.
std::string CutShort(std::uint64_t fileSize, std::uint64_t need) {
    return "the pixel data is cut short: the file ends at byte " + std::to_string(fileSize) +
           " of the " + std::to_string(need) + " its rows need";
}

// A compression this program does not decode, named as the header's kind and bits tell it: OS/2
// gives methods 3 and 4 meanings of its own (Huffman 1D on one bit, run lengths on 24), which a
// 40-byte header may carry too; a JPEG or PNG inside has no bits of its own.
std::string UnsupportedCompression(std::uint32_t method, bool os2, int bits) {
    // Stays empty for a method with no name here, and the message then gives the number alone. The
    // OS/2 meaning of method 4 is tested before JPEG, since both use the same number.
    const char *name = "";
    if (method == 3 && (os2 || bits == 1))
        name = ": OS/2 Huffman 1D";
    else if (method == 4 && (os2 || bits == 24))
        name = ": OS/2 run-length 24-bit";
    else if (method == 4)
        name = ": JPEG";
    else if (method == 5)
        name = ": PNG";
    return "unsupported bitmap compression (method " + std::to_string(method) + name + ")";
}

// Whether the set bits of a mask form one unbroken group, which TChannel needs to read a channel
// with one shift. An empty mask passes and means a channel that is absent.
bool Contiguous(std::uint32_t mask) {
    if (mask == 0)
        return true;
    // With the low zeros gone, an unbroken group is one less than a power of two: 0x7C00 becomes
    // 0x1F, and 0x1F & 0x20 is 0. A mask of 5 has a gap and gives 5 & 6 = 4. For a full 32-bit
    // mask the addition wraps to 0, which also passes.
    const std::uint32_t bits = mask >> std::countr_zero(mask);
    return (bits & (bits + 1)) == 0;
}

// One colour channel of a 16- or 32-bit pixel, widened to 8 bits by repeating its bits below
// themselves (a 5-bit 31 becomes 255, 16 becomes 132), or narrowed to the nearest of 256 levels
// (a 10-bit 3 becomes 1 and 1020 becomes 254, not 0 and 255).
class TChannel {
public:
    // countr_zero(0) is 32, which is no valid shift for a 32-bit value, so an empty mask gets a
    // shift of 0.
    explicit TChannel(std::uint32_t mask)
        : Mask(mask), Shift(mask ? std::countr_zero(mask) : 0), Bits(std::popcount(mask)) {}

    std::uint32_t operator()(std::uint32_t pixel) const {
        if (Bits == 0)
            return 0;
        const std::uint32_t value = (pixel & Mask) >> Shift;
        if (Bits == 8)
            return value;
        if (Bits > 8) {
            // 64 bits are needed: a 32-bit channel makes both 1 << Bits and value * 255 overflow
            // 32. Adding max / 2 rounds to nearest, so a 10-bit 512 gives (130560 + 511) / 1023 =
            // 128.
            const std::uint64_t max = (std::uint64_t{1} << Bits) - 1;
            return static_cast<std::uint32_t>((value * std::uint64_t{255} + max / 2) / max);
        }
        std::uint32_t wide = 0;
        // Lays copies of the value from the top bit down, the last one cut off on the right. A
        // 3-bit 5 (101) is placed at 5, 2 and -1: 160 | 20 | 2 = 182.
        for (int pos = 8; pos > 0;) {
            pos -= Bits;
            wide |= pos >= 0 ? value << pos : value >> -pos;
        }
        return wide;
    }

private:
    std::uint32_t Mask;
    int Shift;
    int Bits;
};

} // namespace

// The distance between stored rows, each padded to a multiple of 4 bytes. Five pixels of 24 bits
// are 120 bits, so 16 bytes. The width is widened first so that the product cannot overflow an
// int.
std::uint64_t RowStride(const TBmpHeader &h) {
    return (static_cast<std::uint64_t>(h.Width) * h.BitCount + 31) / 32 * 4;
}

// The bytes of a row that hold pixels, without padding: 15 for those same five pixels. It measures
// the last row, whose padding a file may leave out.
std::uint64_t RowBytes(const TBmpHeader &h) {
    return (static_cast<std::uint64_t>(h.Width) * h.BitCount + 7) / 8;
}

// Data holds the first size bytes of a file that is fileSize long, and the two differ while only
// the head has been read. Header fields and masks must lie within size, while pixel positions are
// checked against fileSize. With headerOnly the palette's colours are not read, since they may lie
// past the bytes in hand; PaletteSize is still worked out.
TBmpHeader ParseBmpHeader(const unsigned char *data, std::size_t size, std::uint64_t fileSize,
                          bool headerOnly) {
    TBmpHeader h;
    if (size == 0)
        Fail("the file is empty", TPictureProblem::Empty);
    if (size < 2 || data[0] != 'B' || data[1] != 'M')
        Fail("not a Windows bitmap (no BM signature)", TPictureProblem::NotAPicture);
    // 18 bytes reach just past the header size at offset 14, the last field read before that size
    // is known.
    if (size < 18)
        Fail("the file is too short to be a bitmap: " + std::to_string(size) + " bytes", Short);
    h.PixelOffset = U32(data + 10);
    h.InfoSize = U32(data + 14);
    const std::uint32_t info = h.InfoSize;
    const bool os2v1 = info == 12;
    const bool windows = info == 40 || info == 52 || info == 56 || info == 108 || info == 124;
    // Sizes 40, 52 and 56 also fall in this range but count as Windows headers, so this test must
    // come after the one above.
    const bool os2v2 = !windows && info >= 16 && info <= 64;
    if (!os2v1 && !windows && !os2v2)
        Fail("unknown bitmap header size (" + std::to_string(info) + " bytes)", Unsupported);
    // The size is one of those accepted above, at most 124, so this 32-bit sum cannot wrap.
    if (14 + info > size)
        Fail("the bitmap header is cut short: the file ends at byte " + std::to_string(size) +
                 " of the " + std::to_string(14 + std::uint64_t{info}) + " it needs",
             Short);

    const unsigned char *p = data + 14;
    std::int64_t width, height;
    std::uint32_t planes, compression = 0, colorsUsed = 0;
    // This header has unsigned 16-bit sides and no compression field, so such a bitmap is
    // uncompressed and stored bottom-up.
    if (os2v1) {
        width = U16(p + 4);
        height = U16(p + 6);
        planes = U16(p + 8);
        h.BitCount = static_cast<int>(U16(p + 10));
    } else {
        // A short OS/2 header leaves out trailing fields, which then count as zero.
        auto field = [&](std::uint32_t offset) { return offset + 4 <= info ? U32(p + offset) : 0; };
        // Read as signed 32-bit, then held in 64 bits, so that negating the lowest possible height
        // cannot overflow.
        width = static_cast<std::int32_t>(U32(p + 4));
        height = static_cast<std::int32_t>(U32(p + 8));
        planes = U16(p + 12);
        h.BitCount = static_cast<int>(U16(p + 14));
        compression = field(16);
        colorsUsed = field(32);
    }

    if (planes != 1)
        Fail("the bitmap has more than one colour plane");
    if (width <= 0 || width > MaxSide)
        Fail("the bitmap width is not valid");
    if (height == 0 || height < -MaxSide || height > MaxSide)
        Fail("the bitmap height is not valid");
    h.Width = static_cast<std::int32_t>(width);
    // A negative height means that the first stored row is the top one. From here on Height is
    // positive, and this flag alone keeps the order.
    h.TopDown = height < 0;
    h.Height = static_cast<std::int32_t>(std::llabs(height));

    const int bits = h.BitCount;
    // An embedded JPEG or PNG may declare 0 bits. Testing for it first gives an error that names
    // the compression instead of one about the bit count.
    if (bits == 0 && (compression == 4 || compression == 5))
        Fail(UnsupportedCompression(compression, os2v2, bits), Unsupported);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        Fail("unsupported number of bits per pixel", Unsupported);

    bool bitFields = false;
    std::uint32_t maskBytesAfterHeader = 0;
    switch (compression) {
    case 0:
        break;
    case 1:
        if (bits != 8)
            Fail("RLE8 compression needs 8 bits per pixel");
        h.Compression = TBmpHeader::Rle8;
        break;
    case 2:
        if (bits != 4)
            Fail("RLE4 compression needs 4 bits per pixel");
        h.Compression = TBmpHeader::Rle4;
        break;
    case 3:
    case 6:
        if (os2v2 || (compression == 3 && bits == 1))
            Fail(UnsupportedCompression(compression, os2v2, bits), Unsupported);
        if (bits != 16 && bits != 32)
            Fail("bit fields need 16 or 32 bits per pixel");
        bitFields = true;
        // A 40-byte header has no room for masks, so they follow it: three for method 3, four for
        // method 6. Longer headers hold them inside, and nothing is added.
        if (info == 40)
            maskBytesAfterHeader = compression == 6 ? 16 : 12;
        break;
    default:
        Fail(UnsupportedCompression(compression, os2v2, bits), Unsupported);
    }
    // WalkRunLengths counts rows from the bottom up and has no other order.
    if (h.TopDown && h.Compression != TBmpHeader::Uncompressed)
        Fail("a compressed bitmap cannot be stored top-down");

    // The first byte past the header and its masks: the palette starts here, and the pixels may
    // not start earlier.
    const std::uint64_t afterHeader = 14 + std::uint64_t{info} + maskBytesAfterHeader;
    if (afterHeader > size)
        Fail("the bit-field masks are cut short", Short);
    if (bits == 16 || bits == 32) {
        if (bitFields) {
            // Both cases come to byte 54 of the file, right after the first 40 bytes of the
            // header.
            const unsigned char *m = info == 40 ? data + 54 : p + 40;
            h.RedMask = U32(m);
            h.GreenMask = U32(m + 4);
            h.BlueMask = U32(m + 8);
            const std::uint64_t limit = bits == 16 ? 0xFFFF : 0xFFFFFFFF;
            // A mask must fit in the pixel and be unbroken. Zero is accepted, and that channel
            // then decodes as 0.
            for (std::uint32_t mask : {h.RedMask, h.GreenMask, h.BlueMask})
                if (mask > limit || !Contiguous(mask))
                    Fail("the bit-field masks are not valid");
        } else if (bits == 16) {
            // The layouts used when no masks are given: 5 bits a channel here, and 8 bits a
            // channel with the top byte ignored for 32-bit pixels.
            h.RedMask = 0x7C00, h.GreenMask = 0x03E0, h.BlueMask = 0x001F;
        } else {
            h.RedMask = 0xFF0000, h.GreenMask = 0xFF00, h.BlueMask = 0xFF;
        }
    }

    // Besides refusing an overlap, this keeps the subtraction that sizes the palette below from
    // wrapping under zero.
    if (h.PixelOffset < afterHeader)
        Fail("the pixel data overlaps the bitmap header");
    if (h.PixelOffset >= fileSize)
        Fail("the bitmap has no pixel data");
    if (h.Compression == TBmpHeader::Uncompressed) {
        // The last row counts without its padding. Two rows of three 24-bit pixels at offset 54
        // need 54 + 12 + 9 = 75 bytes, not 78.
        const std::uint64_t need = h.PixelOffset + RowStride(h) * (h.Height - 1) + RowBytes(h);
        if (need > fileSize)
            Fail(CutShort(fileSize, need), Short);
    }

    if (bits <= 8) {
        const std::uint64_t entry = os2v1 ? 3 : 4;
        std::uint64_t count = std::uint64_t{1} << bits;
        if (colorsUsed != 0) {
            if (colorsUsed > count)
                Fail("the palette is larger than the number of bits allows");
            count = colorsUsed;
        }
        // The palette ends where the pixels begin.
        count = std::min(count, (h.PixelOffset - afterHeader) / entry);
        // With 16 colours possible but 32 bytes between header and pixels, four-byte entries leave
        // a palette of 8.
        h.PaletteSize = static_cast<int>(count);
        if (!headerOnly) {
            if (afterHeader + count * entry > size)
                Fail("the palette is cut short", Short);
            const unsigned char *e = data + afterHeader;
            for (std::uint64_t i = 0; i < count; ++i, e += entry)
                h.Palette[i] = qRgb(e[2], e[1], e[0]);
        }
    }
    // Pixels index the palette without a check against PaletteSize, so an index past its end must
    // find a defined colour: black.
    for (int i = h.PaletteSize; i < 256; ++i)
        h.Palette[i] = qRgb(0, 0, 0);
    return h;
}

// Refuses a small file that claims a huge picture, before memory is taken for its pixels. It is a
// bound from the stream's length alone; whether the stream is complete is found by walking it.
void CheckRunLengthReach(const TBmpHeader &header, std::uint64_t fileSize) {
    if (header.Compression == TBmpHeader::Uncompressed)
        return;
    const std::uint64_t stream = fileSize > header.PixelOffset ? fileSize - header.PixelOffset : 0;
    // Two bytes can move at most 255 columns (a run), and four bytes at most 255 rows (a delta). A
    // stream of 4 bytes therefore allows 510 columns and 1 + 255 = 256 rows.
    const std::uint64_t columns = 255 * (stream / 2);
    const std::uint64_t rows = 1 + 255 * (stream / 4);
    if (static_cast<std::uint64_t>(header.Width) <= columns &&
        static_cast<std::uint64_t>(header.Height) <= rows)
        return;
    Fail("the run-length picture claims " + std::to_string(header.Width) + " x " +
         std::to_string(header.Height) + " pixels, but its " + std::to_string(stream) +
         " bytes of data can reach at most " + std::to_string(columns) + " columns and " +
         std::to_string(rows) + " rows");
}

namespace {

// Walks the run-length stream: it must end with its marker, or at least have ended every row,
// before the file does. Once it has, the file may end anywhere. Given a picture, the walk
// decodes into it; without one it only checks.
void WalkRunLengths(const TBmpHeader &header, const unsigned char *data, std::size_t size,
                    QImage *picture) {
    const bool rle4 = header.Compression == TBmpHeader::Rle4;
    const std::uint64_t w = static_cast<std::uint64_t>(header.Width);
    const std::uint64_t h = static_cast<std::uint64_t>(header.Height);
    // Where the pixels go: an offset into rows of stride bytes from the top row down, of which
    // the first w of each row are pixels and the rest padding.
    const std::uint64_t stride = (w + 3) / 4 * 4;
    // One past the last pixel of the bottom row. Every count is cut to end - at, and deltas land
    // on a pixel, so at stays at or below end and that subtraction cannot wrap.
    const std::uint64_t end = (h - 1) * stride + w;
    // Row 0 of the stream is the bottom row of the picture, so its offset is the largest.
    auto rowStart = [&](std::uint64_t y) { return (h - 1 - y) * stride; };
    if (picture) {
        if (picture->width() != header.Width || picture->height() != header.Height ||
            picture->format() != QImage::Format_RGB32)
            Fail("the picture does not match the bitmap header");
        // Pixels that the stream jumps over or never reaches keep this colour.
        picture->fill(header.Palette[0]);
    }
    // Writes n pixels from at on, the i-th of palette entry index(i), and moves at past them;
    // without a picture it only moves at.
    auto put = [&](std::uint64_t &at, std::uint64_t n, auto index) {
        if (!picture) {
            at += n;
            return;
        }
        std::uint64_t i = 0;
        while (i < n) {
            // A run may pass its row's end: it crosses the padding unseen and goes on in the
            // picture row below. With w = 5 and stride 8, ten pixels from offset 0 fill columns 0
            // to 4, skip three, and fill two pixels of the next row.
            const std::uint64_t col = at % stride;
            if (col >= w) {
                const std::uint64_t skip = std::min(n - i, stride - col);
                at += skip, i += skip;
                continue;
            }
            const std::uint64_t k = std::min(n - i, w - col);
            QRgb *dst =
                reinterpret_cast<QRgb *>(picture->scanLine(static_cast<int>(at / stride))) + col;
            for (std::uint64_t j = 0; j < k; ++j)
                dst[j] = header.Palette[index(i + j)];
            at += k, i += k;
        }
    };

    std::uint64_t pos = header.PixelOffset;
    std::uint64_t x = 0, y = 0; // y within the picture: a delta past the top row stops there
    std::uint64_t rows = 0;     // rows the stream has ended or jumped over
    std::uint64_t at = rowStart(0);
    while (y < h) {
        if (pos + 2 > size) {
            // While the loop runs y is below h, so rows gets this far only through a delta past
            // the top row. With h = 4, a delta of 5 from row 2 leaves y at 3 and rows at 7.
            if (rows >= h)
                return;
            Fail(RunLengthCutShort(size), Short);
        }
        const unsigned count = data[pos], code = data[pos + 1];
        pos += 2;
        if (count != 0) {
            // A run of one index (RLE8) or of two alternating ones (RLE4).
            const std::uint64_t n = std::min<std::uint64_t>(count, end - at);
            if (rle4)
                put(at, n, [&](std::uint64_t i) { return i & 1 ? code & 0xF : code >> 4; });
            else
                put(at, n, [&](std::uint64_t) { return code; });
            x += n;
        } else if (code == 0) {
            x = 0;
            ++y, ++rows;
            // After the top row there is no next row to point at; rowStart(h) would wrap, and the
            // loop ends instead.
            if (y < h)
                at = rowStart(y);
        } else if (code == 1) {
            return;
        } else if (code == 2) {
            if (pos + 2 > size) {
                if (rows >= h)
                    return;
                Fail(RunLengthCutShort(size), Short);
            }
            x += data[pos];
            y += data[pos + 1];
            rows += data[pos + 1];
            pos += 2;
            // Runs can push x beyond the row, so the target is pulled back to the last column and
            // the top row. The row count above is left uncut, because it decides whether the file
            // may end.
            x = std::min(x, w - 1);
            y = std::min(y, h - 1);
            at = rowStart(y) + x;
        } else {
            // A literal: code indices, padded to a whole number of 16-bit words.
            std::uint64_t bytes = rle4 ? (code + 1) / 2 : code;
            // Five RLE4 indices take 3 bytes and are stored in 4; five RLE8 indices take 5 and are
            // stored in 6.
            bytes += bytes & 1;
            const std::uint64_t n = std::min<std::uint64_t>(code, end - at);
            // After the last row the file may end inside a literal, as long as it holds the
            // pixels that still fit in the picture.
            bool last = false;
            if (pos + bytes > size) {
                // Only the n pixels that will be written must be present; the padding and any
                // indices past the picture may be missing.
                if (rows < h || pos + (rle4 ? (n + 1) / 2 : n) > size)
                    Fail(RunLengthCutShort(size), Short);
                last = true;
            }
            const unsigned char *src = data + pos;
            if (rle4)
                put(at, n,
                    [&](std::uint64_t i) { return i & 1 ? src[i / 2] & 0xF : src[i / 2] >> 4; });
            else
                put(at, n, [&](std::uint64_t i) { return src[i]; });
            if (last)
                return;
            x += n;
            pos += bytes;
        }
    }
}

} // namespace

// Gives a function that is handed the file's bytes from its start and returns the offset where the
// picture ends, or nothing while more bytes are needed. Uncompressed data has an end known from
// the header; a run-length stream must be followed.
TPictureReach BmpReach(const TBmpHeader &header) {
    if (header.Compression == TBmpHeader::Uncompressed) {
        const std::uint64_t end =
            header.PixelOffset + RowStride(header) * (header.Height - 1) + RowBytes(header);
        return [end](const unsigned char *, std::size_t) { return std::optional(end); };
    }
    // Where the stream has been followed to: the codes at pos on are still to be read. Only the
    // codes that end rows or the stream matter; runs and literals are stepped over.
    struct TStreamEnd {
        const bool Rle4;
        const std::uint64_t Height;
        // Kept from call to call, so each call resumes where the last one stopped and must be
        // given the same bytes with more behind them. Pos counts from the start of the file and
        // may run ahead of the bytes in hand after a literal.
        std::uint64_t Pos, Y = 0;

        std::optional<std::uint64_t> operator()(const unsigned char *data, std::size_t size) {
            while (Y < Height) {
                // Nothing is stepped over until the whole code is in hand, so the next call can
                // read it afresh.
                if (Pos + 2 > size)
                    return std::nullopt;
                const unsigned count = data[Pos], code = data[Pos + 1];
                std::uint64_t step = 2;
                if (count == 0 && code == 0) {
                    ++Y;
                } else if (count == 0 && code == 1) {
                    return Pos + 2;
                } else if (count == 0 && code == 2) {
                    if (Pos + 4 > size)
                        return std::nullopt;
                    // A delta stops at the top row; only an end of line there ends the stream.
                    Y = std::min(Y + data[Pos + 3], Height - 1);
                    step = 4;
                } else if (count == 0) {
                    std::uint64_t bytes = Rle4 ? (code + 1) / 2 : code;
                    // Must pad literals as WalkRunLengths does, or the two would disagree on where
                    // the next code starts.
                    step += bytes + (bytes & 1);
                }
                Pos += step;
            }
            return Pos;
        }
    };
    return TStreamEnd{header.Compression == TBmpHeader::Rle4,
                      static_cast<std::uint64_t>(header.Height), header.PixelOffset};
}

void CheckPixelData(const TBmpHeader &header, const unsigned char *data, std::size_t size) {
    if (header.Compression == TBmpHeader::Uncompressed) {
        const std::uint64_t need =
            header.PixelOffset + RowStride(header) * (header.Height - 1) + RowBytes(header);
        if (need > size)
            Fail(CutShort(size, need), Short);
        return;
    }
    WalkRunLengths(header, data, size, nullptr);
}

void DecodeRunLengths(const TBmpHeader &header, const unsigned char *data, std::size_t size,
                      QImage &picture) {
    WalkRunLengths(header, data, size, &picture);
}

// Decodes one stored row to Width pixels. The source must hold RowBytes(h) bytes, and the palette
// must have been read, so a header parsed with headerOnly will not do.
void DecodeRow(const TBmpHeader &h, const unsigned char *src, QRgb *dst) {
    const TChannel red(h.RedMask), green(h.GreenMask), blue(h.BlueMask);
    switch (h.BitCount) {
    case 1:
    case 2:
    case 4:
    case 8: {
        const int bits = h.BitCount;
        const int perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        for (int x = 0; x < h.Width; ++x) {
            // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1
            // by 0.
            const int shift = 8 - bits * (x % perByte + 1);
            dst[x] = h.Palette[(src[x / perByte] >> shift) & mask];
        }
        break;
    }
    case 16:
        for (int x = 0; x < h.Width; ++x) {
            const std::uint32_t px = U16(src + 2 * x);
            dst[x] = qRgb(red(px), green(px), blue(px));
        }
        break;
    case 24:
        // Stored as blue, green, red.
        for (int x = 0; x < h.Width; ++x, src += 3)
            dst[x] = qRgb(src[2], src[1], src[0]);
        break;
    case 32:
        for (int x = 0; x < h.Width; ++x) {
            const std::uint32_t px = U32(src + 4 * x);
            dst[x] = qRgb(red(px), green(px), blue(px));
        }
        break;
    }
}

namespace {

class TBmpFormat final : public TPictureFormat {
public:
    const char *Name() const override { return "BMP"; }

    bool Recognises(const unsigned char *data, std::size_t size) const override {
        return size >= 2 && data[0] == 'B' && data[1] == 'M';
    }

    std::optional<TPictureHeader> ReadHeader(const unsigned char *data, std::size_t size,
                                             std::uint64_t fileSize) const override {
        return Header(ParseBmpHeader(data, size, fileSize, true));
    }

    void CheckReach(const unsigned char *data, std::size_t size,
                    std::uint64_t fileSize) const override {
        CheckRunLengthReach(ParseBmpHeader(data, size, fileSize, true), fileSize);
    }

    TPictureReach Reach(const unsigned char *data, std::size_t size,
                        std::uint64_t fileSize) const override {
        return BmpReach(ParseBmpHeader(data, size, fileSize, true));
    }

    // Here the whole copy is in hand, so its size stands for the file's too and the palette is
    // read. A run-length stream gets only the reach check; a cut in it is found when Decode walks
    // it.
    TPictureHeader CheckFile(const unsigned char *data, std::size_t size) const override {
        const TBmpHeader header = ParseBmpHeader(data, size, size);
        CheckRunLengthReach(header, size);
        if (header.Compression == TBmpHeader::Uncompressed)
            CheckPixelData(header, data, size);
        return Header(header);
    }

    void Decode(const unsigned char *data, std::size_t size, QImage &picture,
                const TDecodeProgress &progress) const override {
        const TBmpHeader header = ParseBmpHeader(data, size, size);
        if (header.Compression != TBmpHeader::Uncompressed) {
            DecodeRunLengths(header, data, size, picture);
            return;
        }
        const std::uint64_t stride = RowStride(header);
        for (int r = 0; r < header.Height; ++r) {
            progress(static_cast<double>(r) / header.Height);
            // Stored rows are read in file order, and only the target row is flipped for bottom-up
            // files.
            const int y = header.TopDown ? r : header.Height - 1 - r;
            DecodeRow(header, data + header.PixelOffset + r * stride,
                      reinterpret_cast<QRgb *>(picture.scanLine(y)));
        }
    }

private:
    static TPictureHeader Header(const TBmpHeader &bmp) {
        TPictureHeader header;
        header.Width = bmp.Width;
        header.Height = bmp.Height;
        return header;
    }
};

} // namespace

// One shared instance, made on the first call. It has no fields, so callers can share it freely.
const TPictureFormat &BmpFormat() {
    static const TBmpFormat format;
    return format;
}

} // namespace dizerivuz
