#include "Bitmap.h"

#include "HeightField.h"
#include "PictureFormat.h"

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

// The first read: every header this program reads lies within it, but for the rare JPEG whose
// metadata come first and the TIFF whose directory sits at its end.
constexpr std::size_t HeadBytes = std::size_t{1} << 16;

[[noreturn]] void FailWithErrno(const std::string &what) {
    const int error = errno;
    throw TBitmapError(what + ": " + std::strerror(error),
                       error == EACCES || error == EPERM ? TPictureProblem::NoAccess
                                                         : TPictureProblem::Unreadable);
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

TPictureProblem ProblemOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return TPictureProblem::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return TPictureProblem::Device;
    if (S_ISSOCK(mode))
        return TPictureProblem::Socket;
    return TPictureProblem::Unreadable;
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
            throw TBitmapError("it is a folder", TPictureProblem::Folder);
        if (!S_ISREG(mode) && !readsStreams)
            throw TBitmapError(std::string("not a regular file: it is ") + KindOf(mode),
                               ProblemOf(mode));
    }

    int Fd = -1;
};

// The whole input in memory, of which the first Size bytes are the file's.
struct TBytes {
    std::unique_ptr<unsigned char[]> Data;
    std::size_t Size = 0;
    std::size_t Capacity = 0;
};

// The first bytes of an input, and what is known of its size.
struct THead {
    TBytes Bytes;
    // A stream's length is known once it has ended.
    bool Ended = false;
    std::uint64_t KnownSize = 0;

    std::uint64_t FileSize() const { return Ended ? KnownSize : SizeNotKnown; }
};

THead ReadHead(const TInput &input) {
    THead head;
    // Of a regular file no more than its size when opened, should it grow meanwhile.
    const std::size_t want =
        input.Regular ? static_cast<std::size_t>(std::min<std::uint64_t>(HeadBytes, input.Size))
                      : HeadBytes;
    head.Bytes.Data = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(want, 1));
    head.Bytes.Capacity = want;
    head.Bytes.Size = input.Read(head.Bytes.Data.get(), want);
    head.Ended = input.Regular || head.Bytes.Size < HeadBytes;
    head.KnownSize = input.Regular ? input.Size : head.Bytes.Size;
    return head;
}

// What the load will allocate for a picture of this header (none yet: only the file), with
// file bytes of the input.
TMemoryClaim Claim(const std::optional<TPictureHeader> &header, std::uint64_t fileBytes,
                   const TLoadPolicy &policy) {
    TMemoryClaim claim;
    claim.File = fileBytes;
    if (header) {
        claim.Picture = header->PictureBytes() + header->Scratch;
        claim.Grids = policy.BuildsGrids ? GridBytes(header->Width, header->Height) : 0;
    }
    claim.Graphics = policy.Graphics;
    return claim;
}

void CheckClaim(const TMemoryClaim &claim, const TAvailableMemory &available,
                const std::optional<TPictureHeader> &header) {
    if (const std::optional<std::string> refused = RefuseClaim(claim, available())) {
        TBitmapError error(*refused, TPictureProblem::TooLarge);
        if (header) {
            error.Width = header->Width;
            error.Height = header->Height;
        }
        throw error;
    }
}

// A regular file is read at the size it had when opened: nothing past it, less only if it
// shrank meanwhile.
TBytes ReadRest(const TInput &input, TBytes head, std::size_t fileSize) {
    // The head is the whole file, or all there was of it.
    if (head.Size >= fileSize || head.Size < head.Capacity)
        return head;
    TBytes bytes;
    bytes.Data = std::make_unique_for_overwrite<unsigned char[]>(fileSize);
    bytes.Capacity = fileSize;
    std::memcpy(bytes.Data.get(), head.Data.get(), head.Size);
    bytes.Size = head.Size + input.Read(bytes.Data.get() + head.Size, fileSize - head.Size);
    return bytes;
}

// A stream is read to its end, its buffer (the head's first) doubling; each step is claimed first, old and new
// buffer together.
TBytes ReadStream(const TInput &input, TBytes head, const std::optional<TPictureHeader> &header,
                  const TAvailableMemory &available, const TLoadPolicy &policy) {
    TBytes bytes = std::move(head);
    const auto grow = [&](std::size_t capacity) {
        CheckClaim(Claim(header, bytes.Capacity + capacity, policy), available, header);
        auto data = std::make_unique_for_overwrite<unsigned char[]>(capacity);
        std::memcpy(data.get(), bytes.Data.get(), bytes.Size);
        bytes.Data = std::move(data);
        bytes.Capacity = capacity;
    };
    CheckClaim(Claim(header, bytes.Capacity, policy), available, header);
    for (;;) {
        if (bytes.Size == bytes.Capacity) {
            if (bytes.Capacity > SIZE_MAX / 2)
                throw TBitmapError("the input is larger than memory can hold",
                                   TPictureProblem::TooLarge);
            grow(bytes.Capacity * 2);
        }
        const std::size_t got =
            input.Read(bytes.Data.get() + bytes.Size, bytes.Capacity - bytes.Size);
        if (got == 0)
            return bytes;
        bytes.Size += got;
    }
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
    const TInput input(fileName, false);
    THead head = ReadHead(input);
    const unsigned char *data = head.Bytes.Data.get();
    const TPictureFormat &format = FormatOf(data, head.Bytes.Size);
    return AsKind(format, [&] {
        std::optional<TPictureHeader> header =
            format.ReadHeader(data, head.Bytes.Size, head.FileSize());
        if (!header) {
            // A header past the first bytes: the file is read as far as it goes, as a load
            // would, within the same memory check.
            if (head.KnownSize > SIZE_MAX)
                throw TBitmapError("the file is larger than memory can hold",
                                   TPictureProblem::TooLarge);
            CheckClaim(Claim(std::nullopt, head.KnownSize, {}), SystemMemoryRoom, std::nullopt);
            const TBytes bytes = ReadRest(input, std::move(head.Bytes), head.KnownSize);
            header = format.CheckFile(bytes.Data.get(), bytes.Size);
        }
        return QSize(header->Width, header->Height);
    });
}

void TBitmap::LoadFromFile(const QString &fileName, const TAvailableMemory &available,
                           const TLoadPolicy &policy) {
    Picture = QImage();
    const TInput input(fileName, policy.ReadsStreams);
    THead head = ReadHead(input);
    const TPictureFormat &format = FormatOf(head.Bytes.Data.get(), head.Bytes.Size);
    Picture = AsKind(format, [&] {
        const std::optional<TPictureHeader> claimed =
            format.ReadHeader(head.Bytes.Data.get(), head.Bytes.Size, head.FileSize());

        // Everything big is claimed before it is taken; a header past the first bytes is
        // claimed once the file is read.
        TBytes bytes;
        if (head.Ended) {
            if (head.KnownSize > SIZE_MAX)
                throw TBitmapError("the file is larger than memory can hold",
                                   TPictureProblem::TooLarge);
            if (claimed)
                format.CheckReach(head.Bytes.Data.get(), head.Bytes.Size, head.KnownSize);
            CheckClaim(Claim(claimed, head.KnownSize, policy), available, claimed);
            bytes = ReadRest(input, std::move(head.Bytes), head.KnownSize);
        } else {
            bytes = ReadStream(input, std::move(head.Bytes), claimed, available, policy);
        }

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
        format.Decode(data, bytes.Size, image);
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
