// TIFF through libtiff: the first picture of the file, in strips or tiles, in one block of
// samples or in planes, by any compression libtiff decodes (uncompressed, LZW, Deflate,
// PackBits, ...); grey of 1 to 16 bits, RGB of 8 or 16, palettes of 1 to 8. libtiff decodes
// each strip or tile into one buffer, and the samples go from there into the decoded picture.

#include "LibraryRun.h"
#include "PictureFormat.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dizerivuz {

namespace {

// The most libtiff may take at once for its own tables, beside the buffer given it.
constexpr tmsize_t LibraryAllocation = tmsize_t{256} << 20;

// The file as libtiff reads it: mapped, so that strips are decoded straight from the one copy.
struct TTiffFile {
    const unsigned char *Data = nullptr;
    std::uint64_t Size = 0;
    std::uint64_t At = 0;
    TLibraryRun Run;
};

tmsize_t ReadProc(thandle_t handle, void *to, tmsize_t n) {
    auto &file = *static_cast<TTiffFile *>(handle);
    if (n < 0 || file.At > file.Size)
        return 0;
    const std::uint64_t got =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(n), file.Size - file.At);
    std::memcpy(to, file.Data + file.At, got);
    file.At += got;
    return static_cast<tmsize_t>(got);
}

tmsize_t WriteProc(thandle_t, void *, tmsize_t) {
    return 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto &file = *static_cast<TTiffFile *>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? file.At : whence == SEEK_END ? file.Size : 0;
    if (offset > UINT64_MAX - base)
        return static_cast<toff_t>(-1);
    file.At = base + offset;
    return file.At;
}

int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return static_cast<TTiffFile *>(handle)->Size;
}

int MapProc(thandle_t handle, void **base, toff_t *size) {
    auto &file = *static_cast<TTiffFile *>(handle);
    *base = const_cast<unsigned char *>(file.Data);
    *size = file.Size;
    return 1;
}

void UnmapProc(thandle_t, void *, toff_t) {}

// The file's name as libtiff's messages give it: it says nothing the reason does not.
constexpr const char *FileName = "TIFF";

int OnError(TIFF *, void *user, const char *module, const char *format, va_list args) {
    char message[200];
    std::vsnprintf(message, sizeof message, format, args);
    // Some messages begin with their module already.
    const bool named = !module || std::strcmp(module, FileName) == 0 ||
                       std::strncmp(message, module, std::strlen(module)) == 0;
    const std::string text = named ? std::string(message) : std::string(module) + ": " + message;
    static_cast<TLibraryRun *>(user)->Fail(TPictureProblem::Damaged, text.c_str());
    return 1;
}

// libtiff warns about tags it does not know or mends (a missing byte count is computed, an
// unknown field skipped); what it cannot mend in the pixels is an error.
int OnWarning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

// How a TIFF (or BigTIFF) file writes its numbers and the fields of a directory: its byte order,
// and the bytes of a count, an entry and a value or offset.
struct TTiffNumbers {
    explicit TTiffNumbers(const unsigned char *data)
        : Data(data), Little(data[0] == 'I'), Big(data[2] == 43 || data[3] == 43),
          CountBytes(Big ? 8 : 2), EntryBytes(Big ? 20 : 12), Word(Big ? 8 : 4) {}

    std::uint64_t Number(std::uint64_t at, int bytes) const {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t{Data[at + (Little ? i : bytes - 1 - i)]} << (8 * i);
        return value;
    }
    std::uint64_t HeaderBytes() const { return Big ? 16 : 8; }
    // Where the first directory lies, as the header says.
    std::uint64_t FirstDirectory() const { return Number(Big ? 8 : 4, Word); }

    const unsigned char *Data;
    bool Little, Big;
    int CountBytes, EntryBytes, Word;
};

// Bytes of one value of each field type, 0 for a type not known.
std::uint64_t TypeBytes(std::uint64_t type) {
    static const std::uint8_t bytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    return type < sizeof bytes ? bytes[type] : 0;
}

// How far into the file the first directory and what it leads to reach: the directory itself,
// the values it keeps apart from itself, every strip or tile, an old-style JPEG stream. Nothing
// while the first size bytes do not hold all that tells it, nor ever where the byte counts of the
// strips or tiles are missing or zero, a list of them comes twice, or anything is out of range:
// libtiff then reckons from the file's own size, so the file is read whole.
std::optional<std::uint64_t> TiffReach(const unsigned char *data, std::size_t size) {
    if (size < 8)
        return std::nullopt;
    const TTiffNumbers tiff(data);
    const int countBytes = tiff.CountBytes, entryBytes = tiff.EntryBytes, word = tiff.Word;
    constexpr std::uint64_t Far = std::uint64_t{1} << 62; // past any file
    if (size < tiff.HeaderBytes())
        return std::nullopt;
    const std::uint64_t offset = tiff.FirstDirectory();
    if (offset > Far || offset + countBytes > size)
        return std::nullopt;
    const std::uint64_t count = tiff.Number(offset, countBytes);
    if (count > Far / 32)
        return std::nullopt;
    const std::uint64_t end = offset + countBytes + count * entryBytes + word;
    if (end > size)
        return std::nullopt;
    std::uint64_t reach = end;
    // Where the values of a field lie (in the entry or apart), how many and of what type.
    struct TValues {
        std::uint64_t At = 0, Count = 0, Type = 0;
        bool Found = false;
    } offsets, counts, jpeg, jpegBytes;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = offset + countBytes + i * entryBytes;
        const std::uint64_t tag = tiff.Number(entry, 2), type = tiff.Number(entry + 2, 2);
        const std::uint64_t values = tiff.Number(entry + 4, word);
        const std::uint64_t bytes = TypeBytes(type);
        TValues *kept = tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_TILEOFFSETS         ? &offsets
                        : tag == TIFFTAG_STRIPBYTECOUNTS || tag == TIFFTAG_TILEBYTECOUNTS ? &counts
                        : tag == TIFFTAG_JPEGIFOFFSET                                     ? &jpeg
                        : tag == TIFFTAG_JPEGIFBYTECOUNT ? &jpegBytes
                                                         : nullptr;
        // Which of two lists libtiff would take, and how it reads one of a type not known, are
        // its own affair: the file is read whole.
        if (kept && (kept->Found || bytes == 0))
            return std::nullopt;
        if (bytes == 0)
            continue;
        if (values > Far / 8)
            return std::nullopt;
        TValues field{entry + 4 + word, values, type, true};
        if (values * bytes > static_cast<std::uint64_t>(word)) {
            field.At = tiff.Number(entry + 4 + word, word);
            if (field.At > Far)
                return std::nullopt;
            reach = std::max(reach, field.At + values * bytes);
        }
        if (kept)
            *kept = field;
    }
    if (reach > size)
        return std::nullopt;
    // The n-th value of a field of integers.
    const auto value = [&](const TValues &field, std::uint64_t n) -> std::optional<std::uint64_t> {
        const std::uint64_t bytes = TypeBytes(field.Type);
        if (field.Type != TIFF_SHORT && field.Type != TIFF_LONG && field.Type != TIFF_LONG8)
            return std::nullopt;
        return tiff.Number(field.At + n * bytes, static_cast<int>(bytes));
    };
    if (offsets.Found) {
        if (!counts.Found || counts.Count < offsets.Count)
            return std::nullopt;
        for (std::uint64_t i = 0; i < offsets.Count; ++i) {
            const std::optional<std::uint64_t> at = value(offsets, i), bytes = value(counts, i);
            if (!at || !bytes || *bytes == 0 || *at > Far || *bytes > Far)
                return std::nullopt;
            reach = std::max(reach, *at + *bytes);
        }
    }
    if (jpeg.Found && jpeg.Count > 0) {
        const std::optional<std::uint64_t> at = value(jpeg, 0);
        const std::optional<std::uint64_t> bytes =
            jpegBytes.Found && jpegBytes.Count > 0 ? value(jpegBytes, 0) : std::nullopt;
        if (!at || !bytes || *at > Far || *bytes > Far)
            return std::nullopt;
        reach = std::max(reach, *at + *bytes);
    }
    return reach;
}

// The first directory of the file, open in libtiff.
class TTiffReader {
public:
    TTiffReader(const unsigned char *data, std::size_t size) {
        File.Data = data;
        File.Size = size;
        File.Run.Data = data;
        File.Run.Size = size;
        CheckDirectory(data, size);
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        if (!options)
            throw TBitmapError("out of memory for the TIFF reader", TPictureProblem::OutOfMemory);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, LibraryAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &File.Run);
        TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &File.Run);
        Tiff = TIFFClientOpenExt(FileName, "r", &File, ReadProc, WriteProc, SeekProc, CloseProc,
                                 SizeProc, MapProc, UnmapProc, options);
        TIFFOpenOptionsFree(options);
        if (!Tiff)
            Fail("the TIFF header cannot be read");
        // What libtiff mended on the way in is no failure of the pixels.
        File.Run.Message[0] = 0;
    }
    ~TTiffReader() {
        if (Tiff)
            TIFFClose(Tiff);
    }
    TTiffReader(const TTiffReader &) = delete;
    TTiffReader &operator=(const TTiffReader &) = delete;

    // A failure of libtiff, with its own reason when it gave one.
    [[noreturn]] void Fail(const char *otherwise) const {
        if (File.Run.Message[0] != 0)
            File.Run.Throw("libtiff");
        throw TBitmapError(otherwise);
    }

    TIFF *Tiff = nullptr;
    TTiffFile File;

private:
    // The first directory, whose offset the header gives, and the values it keeps apart from
    // itself, lie inside the file: writers often put them last, where a file cut short loses
    // them.
    static void CheckDirectory(const unsigned char *data, std::size_t size) {
        const TTiffNumbers tiff(data);
        const auto cutShort = [size](const char *before) {
            throw TBitmapError("the file is cut short: it ends at byte " + std::to_string(size) +
                                   ", before " + before,
                               TPictureProblem::CutShort);
        };
        const int countBytes = tiff.CountBytes, entryBytes = tiff.EntryBytes, word = tiff.Word;
        if (size < tiff.HeaderBytes())
            cutShort("the end of its header");
        const std::uint64_t offset = tiff.FirstDirectory();
        if (offset > size || size - offset < static_cast<std::uint64_t>(countBytes))
            cutShort("its first directory");
        const std::uint64_t count = tiff.Number(offset, countBytes);
        if (count > size || offset + countBytes + count * entryBytes + word > size)
            cutShort("the end of its first directory");
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t entry = offset + countBytes + i * entryBytes;
            const std::uint64_t values = tiff.Number(entry + 4, word);
            const std::uint64_t bytes = TypeBytes(tiff.Number(entry + 2, 2));
            if (bytes == 0 || values > size / bytes ||
                values * bytes <= static_cast<std::uint64_t>(word))
                continue;
            const std::uint64_t at = tiff.Number(entry + 4 + word, word);
            if (at > size || values * bytes > size - at)
                cutShort("the values of its first directory");
        }
    }
};

enum class TTiffKind { Grey, Rgb, Palette };

// How the samples of the first directory are laid out and what they mean.
struct TTiffLayout {
    std::uint32_t Width = 0, Height = 0;
    int Bits = 1;        // a sample
    int Samples = 1;     // a pixel, with any extra (alpha) samples
    bool Planes = false; // each sample in a plane of its own
    TTiffKind Kind = TTiffKind::Grey;
    bool WhiteIsZero = false;
    bool Wide = false;
    bool Tiled = false;
    std::uint32_t TileWidth = 0, TileHeight = 0, RowsPerStrip = 0;
    // Palette pictures: each entry's colour in the decoded picture's own layout.
    std::vector<QRgb> Palette;
    std::vector<QRgba64> WidePalette;

    int Channels() const { return Kind == TTiffKind::Rgb ? 3 : 1; }
    std::uint64_t BufferBytes(TIFF *tiff) const {
        return Tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    }
};

[[noreturn]] void Unsupported(const std::string &what) {
    throw TBitmapError("a TIFF picture " + what + ", which this program does not read",
                       TPictureProblem::Unsupported);
}

TTiffLayout LayoutOf(TIFF *tiff) {
    TTiffLayout layout;
    std::uint16_t bits = 1, samples = 1, planes = PLANARCONFIG_CONTIG, photometric = 0,
                  format = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.Width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.Height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (layout.Width == 0 || layout.Height == 0 || layout.Width > MaxSide ||
        layout.Height > MaxSide)
        throw TBitmapError("the TIFF picture's size is not valid: " + std::to_string(layout.Width) +
                           " x " + std::to_string(layout.Height));
    layout.Bits = bits;
    layout.Samples = samples;
    layout.Planes = planes == PLANARCONFIG_SEPARATE && samples > 1;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression))
        Unsupported("in compression scheme " + std::to_string(compression));
    if (format != SAMPLEFORMAT_UINT)
        Unsupported(format == SAMPLEFORMAT_IEEEFP ? "of floating-point samples"
                                                  : "of signed samples");
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        layout.Kind = TTiffKind::Grey;
        layout.WhiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
            Unsupported("of grey in " + std::to_string(bits) + " bits");
        layout.Wide = bits == 16;
        break;
    case PHOTOMETRIC_RGB:
        layout.Kind = TTiffKind::Rgb;
        if (samples < 3)
            throw TBitmapError("an RGB TIFF picture of fewer than three samples a pixel");
        if (bits != 8 && bits != 16)
            Unsupported("of RGB in " + std::to_string(bits) + " bits a channel");
        layout.Wide = bits == 16;
        break;
    case PHOTOMETRIC_PALETTE: {
        layout.Kind = TTiffKind::Palette;
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
            Unsupported("with a palette of " + std::to_string(bits) + " bits");
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
            throw TBitmapError("a TIFF palette picture without its palette");
        const std::size_t entries = std::size_t{1} << bits;
        // Entries are 16 bits; most writers scale bytes to them (times 257), some old ones
        // store the bytes themselves. Only a palette of other values needs 16 bits.
        bool scaledBytes = true, bytes = true;
        for (std::size_t i = 0; i < entries; ++i)
            for (std::uint16_t value : {red[i], green[i], blue[i]}) {
                scaledBytes = scaledBytes && value % 257 == 0;
                bytes = bytes && value < 256;
            }
        layout.Wide = !scaledBytes && !bytes;
        for (std::size_t i = 0; i < entries; ++i) {
            if (layout.Wide)
                layout.WidePalette.push_back(
                    QRgba64::fromRgba64(red[i], green[i], blue[i], 0xFFFF));
            else if (scaledBytes)
                layout.Palette.push_back(qRgb(red[i] / 257, green[i] / 257, blue[i] / 257));
            else
                layout.Palette.push_back(qRgb(red[i], green[i], blue[i]));
        }
        break;
    }
    case PHOTOMETRIC_SEPARATED:
        Unsupported("in CMYK");
    case PHOTOMETRIC_YCBCR:
        Unsupported("in YCbCr");
    default:
        Unsupported("of photometric interpretation " + std::to_string(photometric));
    }
    layout.Tiled = TIFFIsTiled(tiff);
    if (layout.Tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.TileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.TileHeight);
        if (layout.TileWidth == 0 || layout.TileHeight == 0)
            throw TBitmapError("the TIFF picture's tiles have no size");
    } else {
        std::uint32_t rows = layout.Height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        layout.RowsPerStrip = std::min(std::max<std::uint32_t>(rows, 1), layout.Height);
    }
    if (layout.BufferBytes(tiff) == 0)
        throw TBitmapError("the TIFF picture's strips or tiles have no valid size");
    return layout;
}

// Every strip or tile lies inside the file.
void CheckExtents(const TTiffReader &reader) {
    TIFF *tiff = reader.Tiff;
    const std::uint32_t count =
        TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (count == 0)
        throw TBitmapError("the TIFF picture has no strips or tiles");
    for (std::uint32_t i = 0; i < count; ++i) {
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &failed);
        const std::uint64_t bytes = failed ? 0 : TIFFGetStrileByteCountWithErr(tiff, i, &failed);
        if (failed)
            reader.Fail("the TIFF picture's list of strips or tiles cannot be read");
        if (offset > reader.File.Size || bytes > reader.File.Size - offset)
            throw TBitmapError("the pixel data is cut short: the file ends at byte " +
                                   std::to_string(reader.File.Size) + ", inside strip or tile " +
                                   std::to_string(i) + ", which runs to byte " +
                                   std::to_string(offset + bytes),
                               TPictureProblem::CutShort);
    }
}

template <int Bits> std::uint32_t Sample(const unsigned char *row, std::size_t i) {
    if constexpr (Bits == 8) {
        return row[i];
    } else if constexpr (Bits == 16) {
        std::uint16_t value;
        std::memcpy(&value, row + 2 * i, 2);
        return value;
    } else {
        const std::size_t bit = i * Bits;
        return (row[bit / 8] >> (8 - Bits - bit % 8)) & ((1u << Bits) - 1);
    }
}

// A grey sample of fewer than 8 bits as a byte: its bits repeated (a 4-bit 9 is 0x99).
template <int Bits> int GreyByte(std::uint32_t value) {
    return static_cast<int>(value * (255 / ((1u << Bits) - 1)));
}

// n pixels of one row (from column x0 of row y), from their samples as stored: all of a pixel's
// samples together, or those of one plane.
template <int Bits>
void ConvertSpan(const TTiffLayout &layout, const unsigned char *row, QImage &picture,
                 std::uint32_t y, std::uint32_t x0, std::uint32_t n, int plane) {
    constexpr std::uint32_t Max = (1u << Bits) - 1;
    const std::size_t step = layout.Planes ? 1 : static_cast<std::size_t>(layout.Samples);
    if (layout.Wide) {
        QRgba64 *line = reinterpret_cast<QRgba64 *>(picture.scanLine(static_cast<int>(y))) + x0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t first = Sample<Bits>(row, i * step);
            switch (layout.Kind) {
            case TTiffKind::Palette:
                line[i] = layout.WidePalette[first];
                break;
            case TTiffKind::Grey: {
                const auto v = static_cast<quint16>(layout.WhiteIsZero ? Max - first : first);
                line[i] = QRgba64::fromRgba64(v, v, v, 0xFFFF);
                break;
            }
            case TTiffKind::Rgb:
                if (!layout.Planes) {
                    line[i] = QRgba64::fromRgba64(
                        static_cast<quint16>(first),
                        static_cast<quint16>(Sample<Bits>(row, i * step + 1)),
                        static_cast<quint16>(Sample<Bits>(row, i * step + 2)), 0xFFFF);
                } else {
                    const auto v = static_cast<quint16>(first);
                    plane == 0   ? line[i].setRed(v)
                    : plane == 1 ? line[i].setGreen(v)
                                 : line[i].setBlue(v);
                }
                break;
            }
        }
        return;
    }
    QRgb *line = reinterpret_cast<QRgb *>(picture.scanLine(static_cast<int>(y))) + x0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t first = Sample<Bits>(row, i * step);
        switch (layout.Kind) {
        case TTiffKind::Palette:
            line[i] = layout.Palette[first];
            break;
        case TTiffKind::Grey: {
            const std::uint32_t value = layout.WhiteIsZero ? Max - first : first;
            const int v = Bits == 8 ? static_cast<int>(value) : GreyByte<Bits>(value);
            line[i] = qRgb(v, v, v);
            break;
        }
        case TTiffKind::Rgb:
            if (!layout.Planes) {
                line[i] =
                    qRgb(static_cast<int>(first), static_cast<int>(Sample<Bits>(row, i * step + 1)),
                         static_cast<int>(Sample<Bits>(row, i * step + 2)));
            } else {
                const int shift = 16 - 8 * plane;
                line[i] = (line[i] & ~(0xFFu << shift)) | first << shift;
            }
            break;
        }
    }
}

void Convert(const TTiffLayout &layout, const unsigned char *row, QImage &picture, std::uint32_t y,
             std::uint32_t x0, std::uint32_t n, int plane) {
    switch (layout.Bits) {
    case 1:
        return ConvertSpan<1>(layout, row, picture, y, x0, n, plane);
    case 2:
        return ConvertSpan<2>(layout, row, picture, y, x0, n, plane);
    case 4:
        return ConvertSpan<4>(layout, row, picture, y, x0, n, plane);
    case 8:
        return ConvertSpan<8>(layout, row, picture, y, x0, n, plane);
    default:
        return ConvertSpan<16>(layout, row, picture, y, x0, n, plane);
    }
}

class TTiffFormat final : public TPictureFormat {
public:
    const char *Name() const override { return "TIFF"; }

    bool Recognises(const unsigned char *data, std::size_t size) const override {
        if (size < 4)
            return false;
        const bool little = data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0;
        const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42;
        const bool bigLittle = data[0] == 'I' && data[1] == 'I' && data[2] == 43 && data[3] == 0;
        const bool bigBig = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 43;
        return little || big || bigLittle || bigBig;
    }

    // The directory may lie anywhere in the file, often at its end: the header is read from the
    // whole file only.
    std::optional<TPictureHeader> ReadHeader(const unsigned char *data, std::size_t size,
                                             std::uint64_t fileSize) const override {
        if (size != fileSize)
            return std::nullopt;
        return CheckFile(data, size);
    }

    // A file is read no further than its reach; a stream is read on until it holds its reach.
    TPictureReach Reach(const unsigned char *, std::size_t, std::uint64_t fileSize) const override {
        return [fileSize, known = std::optional<std::uint64_t>()](
                   const unsigned char *data,
                   std::size_t size) mutable -> std::optional<std::uint64_t> {
            if (!known)
                known = TiffReach(data, size);
            if (!known)
                return std::nullopt;
            if (fileSize != SizeNotKnown)
                return std::min(*known, fileSize);
            return *known <= size ? known : std::nullopt;
        };
    }

    TPictureHeader CheckFile(const unsigned char *data, std::size_t size) const override {
        const TTiffReader reader(data, size);
        const TTiffLayout layout = LayoutOf(reader.Tiff);
        CheckExtents(reader);
        TPictureHeader header;
        header.Width = static_cast<std::int32_t>(layout.Width);
        header.Height = static_cast<std::int32_t>(layout.Height);
        header.Wide = layout.Wide;
        header.Scratch = layout.BufferBytes(reader.Tiff);
        return header;
    }

    void Decode(const unsigned char *data, std::size_t size, QImage &picture,
                const TDecodeProgress &progress) const override {
        const TTiffReader reader(data, size);
        TIFF *tiff = reader.Tiff;
        const TTiffLayout layout = LayoutOf(tiff);
        const std::uint64_t bufferBytes = layout.BufferBytes(tiff);
        const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(bufferBytes);
        const int planes = layout.Planes ? layout.Channels() : 1;
        if (layout.Planes)
            picture.fill(Qt::black);
        for (int plane = 0; plane < planes; ++plane) {
            if (layout.Tiled) {
                const std::uint64_t rowBytes = TIFFTileRowSize64(tiff);
                for (std::uint32_t ty = 0; ty < layout.Height; ty += layout.TileHeight) {
                    progress((plane + static_cast<double>(ty) / layout.Height) / planes);
                    for (std::uint32_t tx = 0; tx < layout.Width; tx += layout.TileWidth) {
                        const std::uint32_t tile =
                            TIFFComputeTile(tiff, tx, ty, 0, static_cast<std::uint16_t>(plane));
                        if (TIFFReadEncodedTile(tiff, tile, buffer.get(),
                                                static_cast<tmsize_t>(bufferBytes)) !=
                            static_cast<tmsize_t>(bufferBytes))
                            reader.Fail("a tile of the TIFF picture cannot be decoded");
                        const std::uint32_t rows = std::min(layout.TileHeight, layout.Height - ty);
                        const std::uint32_t columns = std::min(layout.TileWidth, layout.Width - tx);
                        for (std::uint32_t r = 0; r < rows; ++r)
                            Convert(layout, buffer.get() + r * rowBytes, picture, ty + r, tx,
                                    columns, plane);
                    }
                }
            } else {
                const std::uint64_t rowBytes = TIFFScanlineSize64(tiff);
                const std::uint32_t strips =
                    (layout.Height + layout.RowsPerStrip - 1) / layout.RowsPerStrip;
                for (std::uint32_t k = 0; k < strips; ++k) {
                    progress((plane + static_cast<double>(k) / strips) / planes);
                    const std::uint32_t y0 = k * layout.RowsPerStrip;
                    const std::uint32_t rows = std::min(layout.RowsPerStrip, layout.Height - y0);
                    const tmsize_t expect = static_cast<tmsize_t>(TIFFVStripSize64(tiff, rows));
                    if (TIFFReadEncodedStrip(tiff, static_cast<std::uint32_t>(plane) * strips + k,
                                             buffer.get(), expect) != expect)
                        reader.Fail("a strip of the TIFF picture cannot be decoded");
                    for (std::uint32_t r = 0; r < rows; ++r)
                        Convert(layout, buffer.get() + r * rowBytes, picture, y0 + r, 0,
                                layout.Width, plane);
                }
            }
        }
    }
};

} // namespace

const TPictureFormat &TiffFormat() {
    static const TTiffFormat format;
    return format;
}

} // namespace dizerivuz
