#include "PictureRead.h"

#include "BitmapError.h"
#include "FileNames.h"
#include "FreshMemory.h"
#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace dizerivuz {

namespace {

// A stream, or a picture whose reach its header does not tell, is read in pieces of this size.
constexpr std::size_t PieceBytes = std::size_t{1} << 16;

// A file changed within one step of its filesystem's clock before it was looked at may change
// again without its times showing it. The kernel's clock for files moves a tick (1 to 10 ms) at a
// time; a filesystem that keeps whole seconds (FAT in steps of two) is far coarser.
constexpr std::int64_t FineTimesUnclearNs = 50'000'000;
constexpr std::int64_t WholeSecondsUnclearNs = 3'000'000'000;

// A file changed this lately that another program still has open for writing is taken to be
// being written.
constexpr std::int64_t LatelyChangedNs = 3'000'000'000;

std::int64_t Nanoseconds(const timespec &t) {
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

[[noreturn]] void FailWithErrno(const std::string &what) {
    const int error = errno;
    throw TBitmapError(what + ": " + std::strerror(error), error == EACCES || error == EPERM
                                                               ? TPictureProblem::NoAccess
                                                               : TPictureProblem::Unreadable);
}

[[noreturn]] void FailChanged() {
    throw TBitmapError("the file changed while it was being read", TPictureProblem::Changed);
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

void Refuse(mode_t mode, bool readsStreams) {
    if (S_ISDIR(mode))
        throw TBitmapError("it is a folder", TPictureProblem::Folder);
    if (!S_ISREG(mode) && !readsStreams)
        throw TBitmapError(std::string("not a regular file: it is ") + KindOf(mode),
                           ProblemOf(mode));
}

bool SameTime(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameState(const struct stat &a, const struct stat &b) {
    return a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) &&
           SameTime(a.st_ctim, b.st_ctim);
}

// Whether another open file has it open for writing: a read lease is refused then. Only the
// file's owner (or a process with CAP_LEASE) may ask, and not on every filesystem; elsewhere
// this cannot tell, and says no. The lease is let go at once; should a writer open the file
// meanwhile, the break is signalled with SIGURG, which is ignored, not with SIGIO, which would
// end the process.
bool OpenForWritingElsewhere(int fd) {
    if (fcntl(fd, F_SETSIG, SIGURG) != 0)
        return false;
    const bool leased = fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    const int error = errno;
    if (leased)
        fcntl(fd, F_SETLEASE, F_UNLCK);
    return !leased && error == EAGAIN;
}

void CheckClaim(const TMemoryClaim &claim, const TAvailableMemory &available) {
    if (const std::optional<std::string> refused = RefuseClaim(claim, available()))
        throw TBitmapError(*refused, TPictureProblem::TooLarge);
}

// The bytes held so far, grown in place where the allocator can.
class TGrowingBytes {
public:
    TGrowingBytes(const TInputClaim &claim, const TAvailableMemory &available)
        : Claim(claim), Available(available) {}

    // Room for size bytes in all, claimed first.
    void Reserve(std::size_t size) {
        if (size <= Capacity)
            return;
        TMemoryClaim claim = Claim(size);
        claim.Kept += Bytes.Size;
        CheckClaim(claim, Available);
        void *grown = std::realloc(Bytes.Data.get(), std::max<std::size_t>(size, 1));
        if (!grown)
            throw std::bad_alloc();
        (void)Bytes.Data.release();
        Bytes.Data.reset(static_cast<unsigned char *>(grown));
        Populate(Bytes.Data.get() + Bytes.Size, size - Bytes.Size);
        Capacity = size;
    }
    void Append(const unsigned char *data, std::size_t size) {
        Reserve(Bytes.Size + size);
        std::memcpy(Bytes.Data.get() + Bytes.Size, data, size);
        Bytes.Size += size;
    }

    TPictureBytes Bytes;

private:
    const TInputClaim &Claim;
    const TAvailableMemory &Available;
    std::size_t Capacity = 0;
};

} // namespace

TPictureInput::TPictureInput(const QString &fileName, bool readsStreams) {
    clock_gettime(CLOCK_REALTIME, &LookedAt);
    if (readsStreams && fileName == QLatin1String("-")) {
        if (StandardDescriptorWasClosed(STDIN_FILENO))
            throw TBitmapError("cannot read standard input: it is closed");
        Fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (Fd < 0)
            FailWithErrno("cannot read standard input");
    } else {
        const QByteArray path = EncodeFileName(fileName);
        struct stat named {};
        // Looked at before it is opened: opening a FIFO waits for a writer.
        if (stat(path.constData(), &named) != 0)
            FailWithErrno("cannot open the file");
        Refuse(named.st_mode, readsStreams);
        Fd = open(path.constData(), O_RDONLY | O_CLOEXEC | (readsStreams ? 0 : O_NONBLOCK));
        if (Fd < 0)
            FailWithErrno("cannot open the file");
    }
    if (fstat(Fd, &Opened) != 0) {
        const int error = errno;
        close(Fd);
        errno = error;
        FailWithErrno("cannot read the file");
    }
    // What was opened may not be what was looked at.
    try {
        Refuse(Opened.st_mode, readsStreams);
    } catch (...) {
        close(Fd);
        throw;
    }
    IsRegular = S_ISREG(Opened.st_mode);
    if (IsRegular) {
        // Standard input may be a file read from part way.
        const off_t at = lseek(Fd, 0, SEEK_CUR);
        Start = at > 0 ? static_cast<std::uint64_t>(at) : 0;
        const auto size = static_cast<std::uint64_t>(Opened.st_size);
        FileSize = size > Start ? size - Start : 0;
    }
}

TPictureInput::~TPictureInput() {
    if (Fd >= 0)
        close(Fd);
}

std::size_t TPictureInput::Read(unsigned char *to, std::size_t size) {
    if (IsRegular)
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, FileSize - Offset));
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(Fd, to + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            FailWithErrno("cannot read the file");
        if (n == 0) {
            StreamEnded = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    Offset += got;
    return got;
}

void TPictureInput::CheckUnchanged(const unsigned char *data, std::size_t size) const {
    if (!IsRegular)
        return;
    struct stat now {};
    if (fstat(Fd, &now) != 0)
        FailWithErrno("cannot read the file");
    if (!SameState(now, Opened))
        FailChanged();
    const std::int64_t changed = Nanoseconds(Opened.st_ctim);
    const std::int64_t looked = Nanoseconds(LookedAt);
    // A writer that stopped half way leaves a file that reads the same twice and has no newer
    // times, and shows only by still having it open.
    if (changed + LatelyChangedNs >= looked && OpenForWritingElsewhere(Fd))
        throw TBitmapError("the file is being written by another program",
                           TPictureProblem::Changed);
    const std::int64_t unclear =
        Opened.st_ctim.tv_nsec == 0 ? WholeSecondsUnclearNs : FineTimesUnclearNs;
    if (changed + unclear < looked)
        return;
    // A change during the read might not show in the times: the bytes are read once more, and
    // must be the same.
    unsigned char piece[PieceBytes];
    for (std::size_t at = 0; at < size;) {
        const ssize_t n =
            pread(Fd, piece, std::min(PieceBytes, size - at), static_cast<off_t>(Start + at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            FailWithErrno("cannot read the file");
        if (n == 0 || std::memcmp(piece, data + at, static_cast<std::size_t>(n)) != 0)
            FailChanged();
        at += static_cast<std::size_t>(n);
    }
    if (fstat(Fd, &now) != 0)
        FailWithErrno("cannot read the file");
    if (!SameState(now, Opened))
        FailChanged();
}

TPictureBytes ReadPicture(TPictureInput &input, const unsigned char *head, std::size_t headSize,
                          const TPictureReach &reach, const TInputClaim &claim,
                          const TAvailableMemory &available,
                          const std::function<void(double done)> &progress) {
    TGrowingBytes bytes(claim, available);
    bytes.Append(head, headSize);
    TPictureBytes &held = bytes.Bytes;
    unsigned char piece[PieceBytes];
    for (;;) {
        if (const std::optional<std::uint64_t> extent = reach(held.Data.get(), held.Size)) {
            if (*extent > SIZE_MAX)
                throw TBitmapError("the picture is larger than memory can hold",
                                   TPictureProblem::TooLarge);
            const auto want = static_cast<std::size_t>(*extent);
            if (want > held.Size && !input.Ended()) {
                // The rest is known: claimed at once and read straight into place.
                bytes.Reserve(want);
                while (held.Size < want) {
                    if (progress)
                        progress(static_cast<double>(held.Size) / static_cast<double>(want));
                    const std::size_t piece = std::min(ReportedPiece, want - held.Size);
                    const std::size_t got = input.Read(held.Data.get() + held.Size, piece);
                    held.Size += got;
                    if (got < piece)
                        break;
                }
            }
            held.Size = std::min(held.Size, want);
            break;
        }
        if (input.Ended())
            break;
        if (input.Regular()) {
            // What is left of a file is known: it is read on in steps that double, each claimed
            // and read straight into place, so that a picture whose reach shows only at its end
            // is claimed and moved a few times, not once a piece; what is read past the picture
            // is never more than the picture itself.
            const auto step = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max(PieceBytes, held.Size), input.Size() - held.Size));
            const std::size_t end = held.Size + step;
            bytes.Reserve(end);
            std::size_t got = 1;
            while (held.Size < end && got > 0) {
                if (progress)
                    progress(static_cast<double>(held.Size) / static_cast<double>(input.Size()));
                got = input.Read(held.Data.get() + held.Size,
                                 std::min(ReportedPiece, end - held.Size));
                held.Size += got;
            }
            // A file cut shorter since it was opened ends here; the check below refuses it.
            if (got == 0)
                break;
            continue;
        }
        // A stream is read aside first, so that only what was read is claimed and held.
        bytes.Append(piece, input.Read(piece, PieceBytes));
    }
    input.CheckUnchanged(held.Data.get(), held.Size);
    return std::move(held);
}

} // namespace dizerivuz
