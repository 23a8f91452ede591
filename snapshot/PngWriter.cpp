#include "PngWriter.h"

#include <zlib.h>

#include <cstdint>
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

} // namespace

QString WritePng(QIODevice &device, const QImage &picture) {
    const QImage rgb = picture.format() == QImage::Format_RGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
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

    z_stream stream{};
    if (deflateInit(&stream, PngLevel) != Z_OK)
        return QStringLiteral("zlib could not start");
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3 + 1);
    std::vector<unsigned char> out(256 * 1024);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    bool ok = true;
    bool zlibFailed = false;
    // Feeds the filtered row (or nothing, to finish) and writes every full IDAT buffer.
    const auto deflateRow = [&](int flush) {
        int status;
        do {
            status = deflate(&stream, flush);
            if (status == Z_STREAM_ERROR) {
                ok = false;
                zlibFailed = true;
                break;
            }
            if (stream.avail_out == 0 || (flush == Z_FINISH && status == Z_STREAM_END)) {
                const auto used = static_cast<std::uint32_t>(out.size() - stream.avail_out);
                if (used > 0 && !WriteChunk(device, "IDAT", out.data(), used))
                    ok = false;
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
            }
        } while (ok && (stream.avail_in > 0 || (flush == Z_FINISH && status != Z_STREAM_END)));
    };
    for (int y = 0; y < height && ok; ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        row[0] = PngFilterSub;
        unsigned char left[3] = {0, 0, 0};
        for (int x = 0; x < width; ++x) {
            const unsigned char now[3] = {static_cast<unsigned char>(qRed(pixels[x])),
                                          static_cast<unsigned char>(qGreen(pixels[x])),
                                          static_cast<unsigned char>(qBlue(pixels[x]))};
            for (int c = 0; c < 3; ++c) {
                row[1 + 3 * static_cast<std::size_t>(x) + c] =
                    static_cast<unsigned char>(now[c] - left[c]);
                left[c] = now[c];
            }
        }
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        deflateRow(Z_NO_FLUSH);
    }
    if (ok)
        deflateRow(Z_FINISH);
    deflateEnd(&stream);
    if (zlibFailed)
        return QStringLiteral("zlib failed");
    if (!ok || !WriteChunk(device, "IEND", nullptr, 0))
        return refused();
    return {};
}

} // namespace dizerivuz
