#include "Bitmap.h"

#include "BmpFormat.h"
#include "HeightField.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dizerivuz {

namespace {

// Enough for the largest header and the masks that may follow it.
constexpr std::size_t HeadBytes = 14 + 124 + 16;

// A stream is read into a buffer that starts at this size and doubles.
constexpr std::size_t FirstStreamBuffer = std::size_t{1} << 16;

[[noreturn]] void FailWithErrno(const std::string &what) {
    throw TBitmapError(what + ": " + std::strerror(errno));
}

const char *KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe)";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// An open picture, closed on every way out.
class TInput {
public:
    TInput(const QString &fileName, bool readsStreams) {
        if (readsStreams && fileName == QLatin1String("-")) {
            Fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
            if (Fd < 0)
                FailWithErrno("cannot read standard input");
        } else {
            const QByteArray path = QFile::encodeName(fileName);
            struct stat named {};
            // Looked at before it is opened: opening a FIFO waits for a writer.
            if (stat(path.constData(), &named) != 0)
                FailWithErrno("cannot open the file");
            Refuse(named.st_mode, readsStreams);
            Fd = open(path.constData(), O_RDONLY | O_CLOEXEC | (readsStreams ? 0 : O_NONBLOCK));
            if (Fd < 0)
                FailWithErrno("cannot open the file");
        }
        struct stat opened {};
        if (fstat(Fd, &opened) != 0)
            FailWithErrno("cannot read the file");
        // What was opened may not be what was looked at.
        Refuse(opened.st_mode, readsStreams);
        Regular = S_ISREG(opened.st_mode);
        Size = Regular ? static_cast<std::uint64_t>(opened.st_size) : 0;
    }
    ~TInput() {
        if (Fd >= 0)
            close(Fd);
    }
    TInput(const TInput &) = delete;
    TInput &operator=(const TInput &) = delete;

    // Reads up to size bytes, fewer only at the end of the input.
    std::size_t Read(unsigned char *to, std::size_t size) const {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = read(Fd, to + got, size - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                FailWithErrno("cannot read the file");
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

    bool Regular = false;
    std::uint64_t Size = 0; // of a regular file, when it was opened

private:
    static void Refuse(mode_t mode, bool readsStreams) {
        if (S_ISDIR(mode))
            throw TBitmapError("it is a folder");
        if (!S_ISREG(mode) && !readsStreams)
            throw TBitmapError(std::string("not a regular file: it is ") + KindOf(mode));
    }

    int Fd = -1;
};

// The whole input in memory, of which the first Size bytes are the file's.
struct TBytes {
    std::unique_ptr<unsigned char[]> Data;
    std::size_t Size = 0;
    std::size_t Capacity = 0;
};

// What the load will allocate for a picture of this header, with file bytes of the input.
TMemoryClaim Claim(const TBmpHeader &header, std::uint64_t fileBytes, const TLoadPolicy &policy) {
    TMemoryClaim claim;
    claim.File = fileBytes;
    claim.Picture = DecodedBytes(header);
    claim.Grids = policy.BuildsGrids ? GridBytes(header.Width, header.Height) : 0;
    claim.Graphics = policy.Graphics;
    return claim;
}

void CheckClaim(const TMemoryClaim &claim, const TAvailableMemory &available) {
    if (const std::optional<std::string> refused = RefuseClaim(claim, available()))
        throw TBitmapError(*refused);
}

// How much of a file is read between two reports of progress.
constexpr std::size_t ReportedChunk = std::size_t{16} << 20;

void Report(const TLoadPolicy &policy, TLoadPhase phase, double done) {
    if (policy.Progress)
        policy.Progress(phase, done);
}

// A regular file is read at the size it had when opened: nothing past it, less only if it
// shrank meanwhile.
TBytes ReadRest(const TInput &input, const unsigned char *head, std::size_t headSize,
                std::size_t fileSize, const TLoadPolicy &policy) {
    TBytes bytes;
    bytes.Data =
        std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(fileSize, 1));
    bytes.Capacity = fileSize;
    std::memcpy(bytes.Data.get(), head, headSize);
    bytes.Size = headSize;
    while (bytes.Size < fileSize) {
        Report(policy, TLoadPhase::Reading, static_cast<double>(bytes.Size) / fileSize);
        const std::size_t want = std::min(ReportedChunk, fileSize - bytes.Size);
        const std::size_t got = input.Read(bytes.Data.get() + bytes.Size, want);
        bytes.Size += got;
        if (got < want)
            break;
    }
    return bytes;
}

// A stream is read to its end, its buffer doubling; each step is claimed first, old and new
// buffer together.
TBytes ReadStream(const TInput &input, const unsigned char *head, std::size_t headSize,
                  const TBmpHeader &header, const TAvailableMemory &available,
                  const TLoadPolicy &policy) {
    TBytes bytes;
    const auto grow = [&](std::size_t capacity) {
        CheckClaim(Claim(header, bytes.Capacity + capacity, policy), available);
        auto data = std::make_unique_for_overwrite<unsigned char[]>(capacity);
        std::memcpy(data.get(), bytes.Data.get() ? bytes.Data.get() : head,
                    bytes.Data.get() ? bytes.Size : headSize);
        bytes.Data = std::move(data);
        bytes.Capacity = capacity;
    };
    bytes.Size = headSize;
    grow(FirstStreamBuffer);
    for (;;) {
        if (bytes.Size == bytes.Capacity) {
            if (bytes.Capacity > SIZE_MAX / 2)
                throw TBitmapError("the input is larger than memory can hold");
            grow(bytes.Capacity * 2);
        }
        const std::size_t got =
            input.Read(bytes.Data.get() + bytes.Size, bytes.Capacity - bytes.Size);
        if (got == 0)
            return bytes;
        bytes.Size += got;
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
    const TInput input(fileName, false);
    unsigned char head[HeadBytes];
    const std::size_t size = input.Read(head, HeadBytes);
    const TBmpHeader header = ParseBmpHeader(head, size, input.Size, true);
    return {header.Width, header.Height};
}

void TBitmap::LoadFromFile(const QString &fileName, const TAvailableMemory &available,
                           const TLoadPolicy &policy) {
    Picture = QImage();
    const TInput input(fileName, policy.ReadsStreams);
    unsigned char head[HeadBytes];
    // Of a regular file no more than its size when opened, should it grow meanwhile.
    const std::size_t headSize = input.Read(
        head, input.Regular ? std::min<std::uint64_t>(HeadBytes, input.Size) : HeadBytes);
    // A stream's length is known once it has ended.
    const bool ended = input.Regular || headSize < HeadBytes;
    const std::uint64_t knownSize = input.Regular ? input.Size : headSize;
    const TBmpHeader claimed = ParseBmpHeader(head, headSize, ended ? knownSize : UINT64_MAX, true);

    // Everything big is claimed before it is taken.
    TBytes bytes;
    if (ended) {
        if (knownSize > SIZE_MAX)
            throw TBitmapError("the file is larger than memory can hold");
        CheckRunLengthReach(claimed, knownSize);
        CheckClaim(Claim(claimed, knownSize, policy), available);
        bytes = input.Regular ? ReadRest(input, head, headSize, knownSize, policy)
                              : ReadRest(input, head, headSize, headSize, policy);
    } else {
        bytes = ReadStream(input, head, headSize, claimed, available, policy);
    }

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
            Report(policy, TLoadPhase::Decoding, static_cast<double>(r) / header.Height);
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
