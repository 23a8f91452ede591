#include "PngWriter.h"

#include "Parallel.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace dizerivuz {

namespace {

void Put32(unsigned char *to, std::uint32_t value) {
    to[0] = static_cast<unsigned char>(value >> 24);
    to[1] = static_cast<unsigned char>(value >> 16);
    to[2] = static_cast<unsigned char>(value >> 8);
    to[3] = static_cast<unsigned char>(value);
}

// Writes one chunk: length, type, data, and the CRC of type and data.
bool WriteChunk(QIODevice &device, const char (&type)[5], const unsigned char *data,
                std::uint32_t size) {
    unsigned char head[8];
    Put32(head, size);
    for (int i = 0; i < 4; ++i)
        head[4 + i] = static_cast<unsigned char>(type[i]);
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0)
        crc = crc32(crc, data, size);
    unsigned char tail[4];
    Put32(tail, static_cast<std::uint32_t>(crc));
    const auto write = [&device](const void *bytes, qint64 count) {
        return count == 0 || device.write(static_cast<const char *>(bytes), count) == count;
    };
    return write(head, 8) && write(data, size) && write(tail, 4);
}

// Row y with the Sub filter: the filter type, then each byte less the same byte of the pixel to
// its left.
void FilterRow(const QImage &rgb, int y, unsigned char *row) {
    const auto *pixels = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
    row[0] = PngFilterSub;
    unsigned char left[3] = {0, 0, 0};
    for (int x = 0; x < rgb.width(); ++x) {
        const unsigned char now[3] = {static_cast<unsigned char>(qRed(pixels[x])),
                                      static_cast<unsigned char>(qGreen(pixels[x])),
                                      static_cast<unsigned char>(qBlue(pixels[x]))};
        for (int c = 0; c < 3; ++c) {
            row[1 + 3 * static_cast<std::size_t>(x) + c] =
                static_cast<unsigned char>(now[c] - left[c]);
            left[c] = now[c];
        }
    }
}

// Some rows filtered and deflated as raw deflate data. A band that is not the last ends on a
// byte boundary without closing the stream (a sync flush), so that the bands, made side by side,
// join in order into one stream; Sub looks at no other row, so each band filters on its own.
struct TBand {
    int First = 0, End = 0;
    bool Last = false;
    std::vector<unsigned char> Data;
    uLong Adler = 1; // of the filtered bytes
    uLong Length = 0;
    bool Failed = false;
    bool OutOfMemory = false;
};

void DeflateBandOrThrow(const QImage &rgb, TBand &band) {
    z_stream stream{};
    if (const int status = deflateInit2(&stream, PngLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        status != Z_OK) {
        band.Failed = true;
        band.OutOfMemory = status == Z_MEM_ERROR;
        return;
    }
    const struct TEnd {
        z_stream &Stream;
        ~TEnd() { deflateEnd(&Stream); }
    } end{stream};
    std::vector<unsigned char> row(static_cast<std::size_t>(rgb.width()) * 3 + 1);
    unsigned char out[64 * 1024];
    // Deflates what is in stream's input, or finishes the band, keeping all the output.
    const auto run = [&](int flush) {
        for (;;) {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            const int status = deflate(&stream, flush);
            if (status == Z_STREAM_ERROR)
                return false;
            band.Data.insert(band.Data.end(), out, out + (sizeof out - stream.avail_out));
            if (flush == Z_FINISH ? status == Z_STREAM_END
                                  : stream.avail_in == 0 && stream.avail_out > 0)
                return true;
        }
    };
    bool ok = true;
    for (int y = band.First; y < band.End && ok; ++y) {
        FilterRow(rgb, y, row.data());
        band.Adler = adler32(band.Adler, row.data(), static_cast<uInt>(row.size()));
        band.Length += row.size();
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        ok = run(Z_NO_FLUSH);
    }
    ok = ok && run(band.Last ? Z_FINISH : Z_SYNC_FLUSH);
    band.Failed = !ok;
}

// On a thread of its own too: running out of memory is the band's failure.
void DeflateBand(const QImage &rgb, TBand &band) {
    try {
        DeflateBandOrThrow(rgb, band);
    } catch (const std::bad_alloc &) {
        band.Failed = band.OutOfMemory = true;
    }
}

} // namespace

QString WritePng(QIODevice &device, const QImage &picture) {
    const QImage rgb = picture.format() == QImage::Format_RGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();

    // Up to four bands of rows, deflated side by side; the file is the same whatever the threads.
    const int count = std::clamp(height / 64, 1, 4);
    std::vector<TBand> bands(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) {
        bands[b].First = static_cast<int>(static_cast<qint64>(height) * b / count);
        bands[b].End = static_cast<int>(static_cast<qint64>(height) * (b + 1) / count);
        bands[b].Last = b == count - 1;
    }
    RunParts(count, [&](int b) { DeflateBand(rgb, bands[static_cast<std::size_t>(b)]); });
    uLong adler = adler32(0, nullptr, 0);
    for (const TBand &band : bands) {
        if (band.Failed)
            return band.OutOfMemory ? QStringLiteral("out of memory while compressing")
                                    : QStringLiteral("zlib failed");
        adler = adler32_combine(adler, band.Adler, static_cast<z_off_t>(band.Length));
    }

    const auto refused = [&device] { return device.errorString(); };
    static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (device.write(reinterpret_cast<const char *>(signature), 8) != 8)
        return refused();
    unsigned char header[13] = {};
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8; // bits per sample
    header[9] = 2; // colour type RGB; compression, filter method and interlace stay 0
    if (!WriteChunk(device, "IHDR", header, sizeof header))
        return refused();
    // One zlib stream over the IDAT chunks: its header (deflate, 32K window, fastest level), the
    // bands in order, the Adler-32 of everything filtered.
    bands.front().Data.insert(bands.front().Data.begin(), {0x78, 0x01});
    unsigned char check[4];
    Put32(check, static_cast<std::uint32_t>(adler));
    bands.back().Data.insert(bands.back().Data.end(), check, check + 4);
    for (const TBand &band : bands)
        if (!WriteChunk(device, "IDAT", band.Data.data(),
                        static_cast<std::uint32_t>(band.Data.size())))
            return refused();
    if (!WriteChunk(device, "IEND", nullptr, 0))
        return refused();
    return {};
}

} // namespace dizerivuz
