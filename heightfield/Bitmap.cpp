#include "Bitmap.h"

#include "BmpFormat.h"

#include <QFile>

#include <algorithm>
#include <climits>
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
    // headers and palette; a run-length picture is read whole and decoded straight into the
    // picture.
    const std::uint64_t stride = RowStride(header);
    const std::uint64_t chunk = std::max(stride, std::min(ChunkBytes, stride * header.Height));
    const std::uint64_t need =
        DecodedBytes(header) + (compressed ? fileSize : header.PixelOffset + chunk);
    if (need > available())
        throw TBitmapError("not enough memory for the picture");

    const std::uint64_t prefix = compressed ? fileSize : header.PixelOffset;
    const auto bytes = std::make_unique_for_overwrite<unsigned char[]>(prefix);
    ReadAt(file, 0, bytes.get(), prefix, prefix);
    header = ParseBmpHeader(bytes.get(), prefix, fileSize);
    QImage image(header.Width, header.Height, QImage::Format_RGB32);
    if (image.isNull())
        throw TBitmapError("not enough memory for the picture");
    if (compressed) {
        DecodeRunLengths(header, bytes.get(), fileSize, image);
        Picture = image;
        return;
    }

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
