#include "Bitmap.h"

#include "FreshMemory.h"
#include "HeightField.h"
#include "PictureFormat.h"

#include <memory>
#include <string>

namespace dizerivuz {

namespace {

// The first read: every header this program reads lies within it, but for the rare JPEG whose
// metadata come first and the TIFF whose directory sits at its end.
constexpr std::size_t HeadBytes = std::size_t{1} << 16;

// What the load will allocate for a picture of this header (none yet: only the input),
// holding this much of its input.
TMemoryClaim Claim(const std::optional<TPictureHeader> &header, std::uint64_t inputBytes,
                   const TLoadPolicy &policy) {
    TMemoryClaim claim;
    claim.File = inputBytes;
    if (header) {
        claim.Picture = header->PictureBytes() + header->Scratch;
        claim.Grids = policy.BuildsGrids ? GridBytes(header->Width, header->Height) : 0;
    }
    claim.Kept = policy.Kept;
    claim.Graphics = policy.Graphics;
    return claim;
}

void CheckClaim(const TMemoryClaim &claim, const TAvailableMemory &available,
                const TPictureHeader &header) {
    if (const std::optional<std::string> refused = RefuseClaim(claim, available())) {
        TBitmapError error(*refused, TPictureProblem::TooLarge);
        error.Width = header.Width;
        error.Height = header.Height;
        throw error;
    }
}

// The first bytes of an input, and what is known of its size.
struct THead {
    std::unique_ptr<unsigned char[]> Data;
    std::size_t Size = 0;
    // A stream's length is known once it has ended.
    std::uint64_t FileSize = SizeNotKnown;
};

THead ReadHead(TPictureInput &input) {
    THead head;
    head.Data = std::make_unique_for_overwrite<unsigned char[]>(HeadBytes);
    head.Size = input.Read(head.Data.get(), HeadBytes);
    if (input.Regular())
        head.FileSize = input.Size();
    else if (input.Ended())
        head.FileSize = head.Size;
    return head;
}

// Runs a step on a picture of a known kind: its errors name the kind.
template <class F> auto AsKind(const TPictureFormat &format, F step) {
    try {
        return step();
    } catch (TBitmapError &error) {
        if (error.Kind.empty())
            error.Kind = format.Name();
        throw;
    }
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
    const THead head = ReadHead(input);
    const TPictureFormat &format = FormatOf(head.Data.get(), head.Size);
    return AsKind(format, [&] {
        std::optional<TPictureHeader> header =
            format.ReadHeader(head.Data.get(), head.Size, head.FileSize);
        if (!header) {
            // A header past the first bytes: the picture is read as a load would read it,
            // within the same memory check.
            const TPictureBytes bytes = ReadPicture(
                input, head.Data.get(), head.Size,
                format.Reach(head.Data.get(), head.Size, head.FileSize),
                [](std::uint64_t inputBytes) { return Claim(std::nullopt, inputBytes, {}); },
                SystemMemoryRoom);
            header = format.CheckFile(bytes.Data.get(), bytes.Size);
        }
        return QSize(header->Width, header->Height);
    });
}

void TBitmap::LoadFromFile(const QString &fileName, const TAvailableMemory &available,
                           const TLoadPolicy &policy) {
    Picture = QImage();
    const auto report = [&policy](TLoadPhase phase, double done) {
        if (policy.Progress)
            policy.Progress(phase, done);
    };
    report(TLoadPhase::Reading, 0);
    TPictureInput input(fileName, policy.ReadsStreams);
    const THead head = ReadHead(input);
    const TPictureFormat &format = FormatOf(head.Data.get(), head.Size);
    Picture = AsKind(format, [&] {
        // Everything big is claimed before it is taken; a header past the first bytes is
        // claimed once they are read.
        const std::optional<TPictureHeader> claimed =
            format.ReadHeader(head.Data.get(), head.Size, head.FileSize);
        if (claimed && head.FileSize != SizeNotKnown)
            format.CheckReach(head.Data.get(), head.Size, head.FileSize);
        const TPictureBytes bytes = [&] {
            try {
                return ReadPicture(
                    input, head.Data.get(), head.Size,
                    format.Reach(head.Data.get(), head.Size, head.FileSize),
                    [&](std::uint64_t inputBytes) { return Claim(claimed, inputBytes, policy); },
                    available, [&](double done) { report(TLoadPhase::Reading, done); });
            } catch (TBitmapError &error) {
                // A refused claim names the picture's size.
                if (claimed && error.Problem == TPictureProblem::TooLarge) {
                    error.Width = claimed->Width;
                    error.Height = claimed->Height;
                }
                throw;
            }
        }();

        // From here on only the one copy is read: the same first bytes as above, so the same
        // picture size and kind.
        const unsigned char *data = bytes.Data.get();
        const TPictureHeader header = format.CheckFile(data, bytes.Size);
        if (!claimed)
            CheckClaim(Claim(header, bytes.Size, policy), available, header);
        QImage image(header.Width, header.Height, header.Format());
        if (image.isNull()) {
            TBitmapError error("out of memory for a picture of " + std::to_string(header.Width) +
                                   " x " + std::to_string(header.Height) + " pixels",
                               TPictureProblem::OutOfMemory);
            error.Width = header.Width;
            error.Height = header.Height;
            throw error;
        }
        Populate(image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
        format.Decode(data, bytes.Size, image,
                      [&](double done) { report(TLoadPhase::Decoding, done); });
        return image;
    });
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
    if (Picture.format() == QImage::Format_RGBX64) {
        const QRgba64 p = reinterpret_cast<const QRgba64 *>(Picture.constScanLine(y))[x];
        return {p.red8(), p.green8(), p.blue8()};
    }
    const QRgb p = reinterpret_cast<const QRgb *>(Picture.constScanLine(y))[x];
    return {static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
            static_cast<std::uint8_t>(qBlue(p))};
}

} // namespace dizerivuz
