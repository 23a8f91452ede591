// PBM, PGM and PPM (P1 to P6), plain or raw, read here: a header of decimal numbers and a raster
// of samples up to the header's maximum. A maximum below 256 gives bytes, any other 16-bit
// channels; samples are scaled to the full range of their kind, so a maximum of 255 or 65535
// leaves them as they are. PBM's 1 is black.

#include "BitmapError.h"
#include "PictureFormat.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace dizerivuz {

namespace {

constexpr TPictureProblem Short = TPictureProblem::CutShort;

enum class TPnmKind { Bits, Grey, Colour };

struct TPnmHeader {
    TPnmKind Kind = TPnmKind::Grey;
    bool Plain = false;
    std::uint32_t Width = 0, Height = 0, Max = 1;
    std::size_t RasterOffset = 0; // where the raster begins
    // Raw rasters: bytes of one row.
    std::uint64_t RowBytes() const {
        if (Kind == TPnmKind::Bits)
            return (static_cast<std::uint64_t>(Width) + 7) / 8;
        return static_cast<std::uint64_t>(Width) * (Kind == TPnmKind::Colour ? 3 : 1) *
               (Max > 255 ? 2 : 1);
    }
    bool Wide() const { return Kind != TPnmKind::Bits && Max > 255; }
    const char *Name() const {
        return Kind == TPnmKind::Bits ? "PBM" : Kind == TPnmKind::Grey ? "PGM" : "PPM";
    }
};

bool Space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the decimal numbers of a header or a plain raster, skipping white space and comments.
class TNumbers {
public:
    TNumbers(const unsigned char *data, std::size_t size, std::size_t at)
        : At(at), Data(data), Size(size) {}

    // The next number, or nothing where the bytes end first. Throws for anything but a digit.
    std::optional<std::uint32_t> Next(const char *what) {
        if (!SkipSpace())
            return std::nullopt;
        if (Data[At] < '0' || Data[At] > '9')
            throw TBitmapError(std::string("the ") + what + " is not a decimal number");
        std::uint64_t value = 0;
        while (At < Size && Data[At] >= '0' && Data[At] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(Data[At] - '0');
            if (value > UINT32_MAX)
                throw TBitmapError(std::string("the ") + what + " is too large");
            ++At;
        }
        Ended = At == Size;
        return static_cast<std::uint32_t>(value);
    }

    // A plain bitmap's next pixel: a single 0 or 1, with or without space before it.
    std::optional<std::uint32_t> NextBit() {
        if (!SkipSpace())
            return std::nullopt;
        const unsigned char c = Data[At++];
        if (c != '0' && c != '1')
            throw TBitmapError("a pixel of the plain bitmap is neither 0 nor 1");
        return c - '0';
    }

    std::size_t At;
    // The last number ran to the end of the bytes, so it may go on past them.
    bool Ended = false;

private:
    // False at the end of the bytes.
    bool SkipSpace() {
        while (At < Size) {
            if (Data[At] == '#') {
                while (At < Size && Data[At] != '\n' && Data[At] != '\r')
                    ++At;
            } else if (Space(Data[At])) {
                ++At;
            } else {
                return true;
            }
        }
        return false;
    }

    const unsigned char *Data;
    std::size_t Size;
};

// The header from the first size bytes of a file of fileSize (or a stream's, SizeNotKnown);
// nothing when they end inside it and the file goes on.
std::optional<TPnmHeader> ParseHeader(const unsigned char *data, std::size_t size,
                                      std::uint64_t fileSize) {
    const bool whole = size == fileSize;
    TPnmHeader header;
    if (size < 2)
        throw TBitmapError("the file is too short for a PNM picture", Short);
    switch (data[1]) {
    case '1':
    case '4':
        header.Kind = TPnmKind::Bits;
        break;
    case '2':
    case '5':
        header.Kind = TPnmKind::Grey;
        break;
    case '3':
    case '6':
        header.Kind = TPnmKind::Colour;
        break;
    default:
        throw TBitmapError("a PAM picture (P7), which this program does not read",
                           TPictureProblem::Unsupported);
    }
    header.Plain = data[1] <= '3';
    TNumbers numbers(data, size, 2);
    if (size > 2 && !Space(data[2]) && data[2] != '#')
        throw TBitmapError("the PNM signature is not followed by white space");
    const auto next = [&](const char *what) -> std::optional<std::uint32_t> {
        std::optional<std::uint32_t> value = numbers.Next(what);
        if (!value || (numbers.Ended && !whole)) {
            if (whole)
                throw TBitmapError(std::string("the header is cut short before its ") + what,
                                   Short);
            return std::nullopt;
        }
        return value;
    };
    const auto width = next("width");
    const auto height = width ? next("height") : std::nullopt;
    const auto max = height && header.Kind != TPnmKind::Bits ? next("maximum value") : height;
    if (!max)
        return std::nullopt;
    header.Width = *width;
    header.Height = *height;
    if (header.Kind != TPnmKind::Bits)
        header.Max = *max;
    if (header.Width == 0 || header.Height == 0 || header.Width > MaxSide ||
        header.Height > MaxSide)
        throw TBitmapError("the picture's size is not valid: " + std::to_string(header.Width) +
                           " x " + std::to_string(header.Height));
    if (header.Max == 0 || header.Max > 65535)
        throw TBitmapError("the maximum value " + std::to_string(header.Max) +
                           " is not between 1 and 65535");
    // One white-space character ends the header.
    if (numbers.At == size) {
        if (whole)
            throw TBitmapError("the file ends with its header", Short);
        return std::nullopt;
    }
    if (!Space(data[numbers.At]))
        throw TBitmapError("the header does not end in white space");
    header.RasterOffset = numbers.At + 1;
    if (!header.Plain && fileSize != SizeNotKnown) {
        const std::uint64_t need = header.RasterOffset + header.RowBytes() * header.Height;
        if (need > fileSize)
            throw TBitmapError("the pixel data is cut short: the file ends at byte " +
                                   std::to_string(fileSize) + " of the " + std::to_string(need) +
                                   " its rows need",
                               Short);
    }
    return header;
}

// A sample scaled from 0..max to 0..top, to the nearest.
std::uint32_t Scaled(std::uint32_t value, std::uint32_t max, std::uint32_t top) {
    if (max == top)
        return value;
    return static_cast<std::uint32_t>((std::uint64_t{value} * top + max / 2) / max);
}

void Put(QImage &picture, int x, int y, bool wide, std::uint32_t r, std::uint32_t g,
         std::uint32_t b) {
    if (wide)
        reinterpret_cast<QRgba64 *>(picture.scanLine(y))[x] = QRgba64::fromRgba64(
            static_cast<quint16>(r), static_cast<quint16>(g), static_cast<quint16>(b), 0xFFFF);
    else
        reinterpret_cast<QRgb *>(picture.scanLine(y))[x] =
            qRgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
}

// One row of a raw raster into a row of the picture: samples of two bytes (big-endian) or one,
// Channels to a pixel (0: PBM's bits), each scaled to the picture's range. Gives the highest
// sample, for the caller to hold against the maximum.
template <bool TwoBytes, int Channels>
std::uint32_t RawRow(const unsigned char *p, int width, std::uint32_t max, unsigned char *out) {
    if constexpr (Channels == 0) {
        auto *line = reinterpret_cast<QRgb *>(out);
        for (int x = 0; x < width; ++x)
            line[x] = (p[x / 8] >> (7 - x % 8)) & 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        return 0;
    } else {
        constexpr std::uint32_t Top = TwoBytes ? 65535 : 255;
        // Bytes at the full range: none is scaled and none can pass the maximum.
        if constexpr (!TwoBytes) {
            if (max == Top) {
                auto *line = reinterpret_cast<QRgb *>(out);
                for (int x = 0; x < width; ++x, p += Channels)
                    line[x] = Channels == 3 ? qRgb(p[0], p[1], p[2]) : qRgb(p[0], p[0], p[0]);
                return 0;
            }
        }
        const bool scaled = max != Top;
        std::uint32_t highest = 0;
        for (int x = 0; x < width; ++x) {
            std::uint32_t c[3];
            for (int i = 0; i < Channels; ++i, p += TwoBytes ? 2 : 1) {
                c[i] = TwoBytes ? (std::uint32_t{p[0]} << 8 | p[1]) : p[0];
                highest = std::max(highest, c[i]);
                if (scaled)
                    c[i] = Scaled(c[i], max, Top);
            }
            if constexpr (Channels == 1)
                c[1] = c[2] = c[0];
            if constexpr (TwoBytes)
                reinterpret_cast<QRgba64 *>(out)[x] =
                    QRgba64::fromRgba64(static_cast<quint16>(c[0]), static_cast<quint16>(c[1]),
                                        static_cast<quint16>(c[2]), 0xFFFF);
            else
                reinterpret_cast<QRgb *>(out)[x] =
                    qRgb(static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]));
        }
        return highest;
    }
}

// How far a picture reaches, once its header has arrived: a raw one to the end of its rows, a
// plain one to the end of its last sample, found as the samples arrive (each call goes on from
// the last whole sample seen).
struct TPnmReach {
    std::optional<std::uint64_t> Raw;
    bool Bits = false;
    std::size_t At = 0;     // just after the last whole sample seen
    std::uint64_t Left = 0; // samples still to come
    bool Plain = false;

    std::optional<std::uint64_t> operator()(const unsigned char *data, std::size_t size) {
        if (Raw)
            return Raw;
        if (!Plain) {
            const std::optional<TPnmHeader> header = ParseHeader(data, size, SizeNotKnown);
            if (!header)
                return std::nullopt;
            if (!header->Plain)
                return Raw = header->RasterOffset + header->RowBytes() * header->Height;
            Plain = true;
            Bits = header->Kind == TPnmKind::Bits;
            At = header->RasterOffset;
            Left = std::uint64_t{header->Width} * header->Height *
                   (header->Kind == TPnmKind::Colour ? 3 : 1);
        }
        TNumbers numbers(data, size, At);
        try {
            while (Left > 0) {
                const std::optional<std::uint32_t> value =
                    Bits ? numbers.NextBit() : numbers.Next("sample");
                // A number that runs to the end of the bytes may go on past them.
                if (!value || (!Bits && numbers.Ended))
                    return std::nullopt;
                --Left;
                At = numbers.At;
            }
        } catch (const TBitmapError &) {
            // Not a sample: the decode says what is wrong with it, from the bytes up to it.
            return std::min<std::uint64_t>(numbers.At + 1, size);
        }
        return At;
    }
};

class TPnmFormat final : public TPictureFormat {
public:
    const char *Name() const override { return "PNM"; }

    bool Recognises(const unsigned char *data, std::size_t size) const override {
        return size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7';
    }

    std::optional<TPictureHeader> ReadHeader(const unsigned char *data, std::size_t size,
                                             std::uint64_t fileSize) const override {
        const std::optional<TPnmHeader> header = Named(data, size, fileSize);
        if (!header)
            return std::nullopt;
        return Picture(*header);
    }

    TPictureReach Reach(const unsigned char *, std::size_t, std::uint64_t) const override {
        return TPnmReach{};
    }

    TPictureHeader CheckFile(const unsigned char *data, std::size_t size) const override {
        return Picture(*Named(data, size, size));
    }

    void Decode(const unsigned char *data, std::size_t size, QImage &picture,
                const TDecodeProgress &progress) const override {
        const TPnmHeader header = *Named(data, size, size);
        const bool wide = header.Wide();
        const std::uint32_t top = wide ? 65535 : 255;
        const auto above = [&](std::uint32_t value) {
            TBitmapError error("a sample of " + std::to_string(value) + " is above the maximum " +
                               std::to_string(header.Max));
            error.Kind = header.Name();
            throw error;
        };
        const int channels = header.Kind == TPnmKind::Colour ? 3 : 1;
        const int width = static_cast<int>(header.Width), height = static_cast<int>(header.Height);
        if (header.Plain) {
            TNumbers numbers(data, size, header.RasterOffset);
            for (int y = 0; y < height; ++y) {
                progress(static_cast<double>(y) / height);
                for (int x = 0; x < width; ++x) {
                    std::uint32_t c[3];
                    for (int i = 0; i < channels; ++i) {
                        const std::optional<std::uint32_t> value = header.Kind == TPnmKind::Bits
                                                                       ? numbers.NextBit()
                                                                       : numbers.Next("sample");
                        if (!value) {
                            TBitmapError error("the pixel data is cut short: the file ends at "
                                               "byte " +
                                                   std::to_string(size) + " in row " +
                                                   std::to_string(y) + " of " +
                                                   std::to_string(height),
                                               Short);
                            error.Kind = header.Name();
                            throw error;
                        }
                        if (*value > header.Max)
                            above(*value);
                        c[i] = header.Kind == TPnmKind::Bits ? (*value ? 0 : 255)
                                                             : Scaled(*value, header.Max, top);
                    }
                    if (channels == 1)
                        c[1] = c[2] = c[0];
                    Put(picture, x, y, wide, c[0], c[1], c[2]);
                }
            }
            return;
        }
        const unsigned char *row = data + header.RasterOffset;
        const std::size_t rowBytes = static_cast<std::size_t>(header.RowBytes());
        const auto rows = header.Kind == TPnmKind::Bits ? RawRow<false, 0>
                          : wide ? (channels == 3 ? RawRow<true, 3> : RawRow<true, 1>)
                                 : (channels == 3 ? RawRow<false, 3> : RawRow<false, 1>);
        for (int y = 0; y < height; ++y, row += rowBytes) {
            progress(static_cast<double>(y) / height);
            const std::uint32_t highest = rows(row, width, header.Max, picture.scanLine(y));
            if (highest > header.Max)
                above(highest);
        }
    }

private:
    // Messages name the picture's own kind (PGM, ...) once its signature is read.
    static std::optional<TPnmHeader> Named(const unsigned char *data, std::size_t size,
                                           std::uint64_t fileSize) {
        try {
            return ParseHeader(data, size, fileSize);
        } catch (TBitmapError &error) {
            if (size >= 2 && data[1] >= '1' && data[1] <= '6') {
                TPnmHeader kind;
                kind.Kind = data[1] == '1' || data[1] == '4'   ? TPnmKind::Bits
                            : data[1] == '2' || data[1] == '5' ? TPnmKind::Grey
                                                               : TPnmKind::Colour;
                error.Kind = kind.Name();
            }
            throw;
        }
    }

    static TPictureHeader Picture(const TPnmHeader &pnm) {
        TPictureHeader header;
        header.Width = static_cast<std::int32_t>(pnm.Width);
        header.Height = static_cast<std::int32_t>(pnm.Height);
        header.Wide = pnm.Wide();
        return header;
    }
};

} // namespace

const TPictureFormat &PnmFormat() {
    static const TPnmFormat format;
    return format;
}

} // namespace dizerivuz
