#include "Bitmap.h"

#include "BmpFormat.h"
#include "HeightField.h"

#include <string>

namespace dizerivuz {

namespace {

// Enough for the largest header and the masks that may follow it.
constexpr std::size_t HeadBytes = 14 + 124 + 16;

// What the load will allocate for a picture of this header, holding this much of its input.
TMemoryClaim Claim(const TBmpHeader &header, std::uint64_t inputBytes, const TLoadPolicy &policy) {
    TMemoryClaim claim;
    claim.File = inputBytes;
    claim.Picture = DecodedBytes(header);
    claim.Grids = policy.BuildsGrids ? GridBytes(header.Width, header.Height) : 0;
    claim.Kept = policy.Kept;
    claim.Graphics = policy.Graphics;
    return claim;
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
    TPictureInput input(fileName, false);
    unsigned char head[HeadBytes];
    const std::size_t size = input.Read(head, HeadBytes);
    const TBmpHeader header = ParseBmpHeader(head, size, input.Size(), true);
    return {header.Width, header.Height};
}

void TBitmap::LoadFromFile(const QString &fileName, const TAvailableMemory &available,
                           const TLoadPolicy &policy) {
    Picture = QImage();
    TPictureInput input(fileName, policy.ReadsStreams);
    unsigned char head[HeadBytes];
    const std::size_t headSize = input.Read(head, HeadBytes);
    // A stream's length is known once it has ended.
    const bool sized = input.Regular() || input.Ended();
    const std::uint64_t knownSize = input.Regular() ? input.Size() : headSize;
    const TBmpHeader claimed = ParseBmpHeader(head, headSize, sized ? knownSize : UINT64_MAX, true);
    if (sized)
        CheckRunLengthReach(claimed, knownSize);
    const auto report = [&policy](TLoadPhase phase, double done) {
        if (policy.Progress)
            policy.Progress(phase, done);
    };
    const TPictureBytes bytes = ReadPicture(
        input, head, headSize, BmpReach(claimed),
        [&](std::uint64_t inputBytes) { return Claim(claimed, inputBytes, policy); }, available,
        [&](double done) { report(TLoadPhase::Reading, done); });

    // From here on only the one copy is read: the same first bytes as above, so the same
    // picture size and kind.
    const unsigned char *data = bytes.Data.get();
    const TBmpHeader header = ParseBmpHeader(data, bytes.Size, bytes.Size);
    CheckRunLengthReach(header, bytes.Size);
    const bool compressed = header.Compression != TBmpHeader::Uncompressed;
    if (!compressed)
        CheckPixelData(header, data, bytes.Size);
    QImage image(header.Width, header.Height, QImage::Format_RGB32);
    if (image.isNull())
        throw TBitmapError("out of memory for a picture of " + std::to_string(header.Width) +
                           " x " + std::to_string(header.Height) + " pixels");
    if (compressed) {
        DecodeRunLengths(header, data, bytes.Size, image);
    } else {
        const std::uint64_t stride = RowStride(header);
        for (int r = 0; r < header.Height; ++r) {
            report(TLoadPhase::Decoding, static_cast<double>(r) / header.Height);
            const int y = header.TopDown ? r : header.Height - 1 - r;
            DecodeRow(header, data + header.PixelOffset + r * stride,
                      reinterpret_cast<QRgb *>(image.scanLine(y)));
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
