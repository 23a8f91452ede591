#include "Bitmap.h"

#include "BmpFormat.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace dizerivuz {

namespace {

// Enough for the largest header and the masks that may follow it.
constexpr qint64 HeadBytes = 14 + 124 + 16;

// Pixel rows are read in chunks of about this size.
constexpr std::uint64_t ChunkBytes = 1 << 20;

struct THead {
    unsigned char Bytes[HeadBytes];
    qint64 Size;
    qint64 FileSize;
};

THead ReadHead(QFile &file) {
    if (!file.open(QIODevice::ReadOnly))
        throw TBitmapError("cannot open the file: " + file.errorString().toStdString());
    if (file.isSequential())
        throw TBitmapError("not a regular file");
    THead head;
    head.FileSize = file.size();
    head.Size = file.read(reinterpret_cast<char *>(head.Bytes), std::min(HeadBytes, head.FileSize));
    if (head.Size < 0)
        throw TBitmapError("cannot read the file: " + file.errorString().toStdString());
    return head;
}

// Run-length pictures go through Qt's reader, fed with the checked stream behind a plain
// 40-byte header and a full palette: its reader knows fewer header variants than we do, and would
// read 256 palette entries where the file has fewer.
QImage DecodeRle(const TBmpHeader &header, const unsigned char *data, qint64 size) {
    constexpr int Palette = 256 * 4;
    const qint64 stream = size - static_cast<qint64>(header.PixelOffset);
    QByteArray raw(14 + 40 + Palette + stream, '\0');
    auto put = [&](int at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            raw[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    raw[0] = 'B';
    raw[1] = 'M';
    put(2, static_cast<std::uint32_t>(raw.size()), 4);
    put(10, 14 + 40 + Palette, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(header.Width), 4);
    put(22, static_cast<std::uint32_t>(header.Height), 4);
    put(26, 1, 2);
    put(28, static_cast<std::uint32_t>(header.BitCount), 2);
    put(30, header.Compression == TBmpHeader::Rle8 ? 1 : 2, 4);
    put(34, static_cast<std::uint32_t>(stream), 4);
    put(46, 256, 4);
    // The palette itself is applied afterwards; Qt only needs to find one of the right size.
    std::memcpy(raw.data() + 14 + 40 + Palette, data + header.PixelOffset,
                static_cast<std::size_t>(stream));
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // The memory check has already been made; the reader's own limit must not refuse more.
    const std::uint64_t mib = DecodedBytes(header) / (1024 * 1024) + 1;
    reader.setAllocationLimit(static_cast<int>(std::min<std::uint64_t>(mib, INT_MAX)));
    QImage image = reader.read();
    if (image.isNull())
        throw TBitmapError("the compressed pixel data cannot be read: " +
                           reader.errorString().toStdString());
    if (image.width() != header.Width || image.height() != header.Height)
        throw TBitmapError("the compressed pixel data does not match the header");
    if (image.format() != QImage::Format_Indexed8)
        throw TBitmapError("the compressed pixel data decoded to an unexpected format");
    // Indices past the file's own palette read as black.
    image.setColorTable(QList<QRgb>(header.Palette, header.Palette + 256));
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        throw TBitmapError("not enough memory for the picture");
    return image;
}

// Reads up to size bytes from offset, and fails unless at least least of them arrive: the file
// was checked against its size, so anything less means it changed under us.
void ReadAt(QFile &file, std::uint64_t offset, unsigned char *data, std::uint64_t size,
            std::uint64_t least) {
    if (!file.seek(static_cast<qint64>(offset)))
        throw TBitmapError("cannot read the file: " + file.errorString().toStdString());
    std::uint64_t got = 0;
    while (got < size) {
        const qint64 n =
            file.read(reinterpret_cast<char *>(data) + got, static_cast<qint64>(size - got));
        if (n <= 0)
            break;
        got += static_cast<std::uint64_t>(n);
    }
    if (got < least)
        throw TBitmapError("the file changed while it was read");
}

} // namespace

void TBitmap::SetWidth(int width) {
    if (width <= 0)
        Picture = QImage();
}

void TBitmap::SetHeight(int height) {
    if (height <= 0)
        Picture = QImage();
}

QSize TBitmap::ReadDimensions(const QString &fileName) {
    QFile file(fileName);
    const THead head = ReadHead(file);
    const TBmpHeader header = ParseBmpHeader(head.Bytes, static_cast<std::size_t>(head.Size),
                                             static_cast<std::uint64_t>(head.FileSize), true);
    return {header.Width, header.Height};
}

void TBitmap::LoadFromFile(const QString &fileName, const TAvailableMemory &available) {
    Picture = QImage();
    QFile file(fileName);
    const THead head = ReadHead(file);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(head.FileSize);
    TBmpHeader header =
        ParseBmpHeader(head.Bytes, static_cast<std::size_t>(head.Size), fileSize, true);
    const bool compressed = header.Compression != TBmpHeader::Uncompressed;

    // An uncompressed picture is decoded as its rows are read, a chunk at a time, beside the
    // headers and palette; a run-length picture is read whole, copied once for Qt's reader and
    // decoded to 8 bits a pixel first.
    const std::uint64_t stride = RowStride(header);
    const std::uint64_t chunk = std::max(stride, std::min(ChunkBytes, stride * header.Height));
    const std::uint64_t need =
        DecodedBytes(header) +
        (compressed ? 2 * fileSize + 1024 + DecodedBytes(header) / 4 : header.PixelOffset + chunk);
    if (need > available())
        throw TBitmapError("not enough memory for the picture");

    const std::uint64_t prefix = compressed ? fileSize : header.PixelOffset;
    const auto bytes = std::make_unique_for_overwrite<unsigned char[]>(prefix);
    ReadAt(file, 0, bytes.get(), prefix, prefix);
    header = ParseBmpHeader(bytes.get(), prefix, fileSize);
    if (compressed) {
        CheckPixelData(header, bytes.get(), fileSize);
        Picture = DecodeRle(header, bytes.get(), head.FileSize);
        return;
    }

    QImage image(header.Width, header.Height, QImage::Format_RGB32);
    if (image.isNull())
        throw TBitmapError("not enough memory for the picture");
    const int rowsPerChunk = static_cast<int>(std::min<std::uint64_t>(chunk / stride, INT_MAX));
    const auto rows = std::make_unique_for_overwrite<unsigned char[]>(rowsPerChunk * stride);
    std::uint64_t at = header.PixelOffset;
    for (int r0 = 0; r0 < header.Height; r0 += rowsPerChunk) {
        const int n = std::min(rowsPerChunk, header.Height - r0);
        // The last row's padding may be missing at the very end of the file.
        const std::uint64_t want = std::min<std::uint64_t>(n * stride, fileSize - at);
        ReadAt(file, at, rows.get(), want, (n - 1) * stride + RowBytes(header));
        at += want;
        for (int i = 0; i < n; ++i) {
            const int r = r0 + i;
            const int y = header.TopDown ? r : header.Height - 1 - r;
            DecodeRow(header, rows.get() + i * stride, reinterpret_cast<QRgb *>(image.scanLine(y)));
        }
    }
    Picture = image;
}

int TBitmap::Width() const {
    return Picture.width();
}
int TBitmap::Height() const {
    return Picture.height();
}

TRgb TBitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Picture.width() || y >= Picture.height())
        throw TBitmapError("pixel outside the picture");
    const QRgb p = reinterpret_cast<const QRgb *>(Picture.constScanLine(y))[x];
    return {static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
            static_cast<std::uint8_t>(qBlue(p))};
}

} // namespace dizerivuz
