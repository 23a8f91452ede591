#pragma once

#include "Memory.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <time.h>

namespace dizerivuz {

// A picture's input, open for its one read: a regular file, or, where streams are allowed, a
// pipe, FIFO, device or standard input ("-"). Closed on every way out.
class TPictureInput {
public:
    // Throws TBitmapError with the reason it cannot be read (a folder; anything but a regular
    // file unless readsStreams, refused without waiting for it).
    TPictureInput(const QString &fileName, bool readsStreams);
    ~TPictureInput();
    TPictureInput(const TPictureInput &) = delete;
    TPictureInput &operator=(const TPictureInput &) = delete;

    // Reads up to size bytes, fewer only at the end of the input; of a regular file never past
    // the size it had when opened.
    std::size_t Read(unsigned char *to, std::size_t size);

    bool Regular() const { return IsRegular; }
    // Nothing is left to read: a regular file read to its size, a stream to its end.
    bool Ended() const { return IsRegular ? Offset == FileSize : StreamEnded; }
    // What there is to read of a regular file (from where standard input stands in it), when it
    // was opened.
    std::uint64_t Size() const { return FileSize; }

    // A regular file must be as it was when opened, and its first size bytes those in data:
    // throws TBitmapError "the file changed while it was being read" if not.
    void CheckUnchanged(const unsigned char *data, std::size_t size) const;

private:
    int Fd = -1;
    bool IsRegular = false;
    std::uint64_t Start = 0; // where the read began
    std::uint64_t FileSize = 0;
    std::uint64_t Offset = 0; // read so far, from Start
    bool StreamEnded = false;
    struct stat Opened {};
    timespec LookedAt{}; // just before Opened was taken
};

// How far into its input a picture reaches, told as the input's bytes arrive: given the first
// size bytes (of which earlier calls saw a part), the number of bytes from the start that hold
// the whole picture, once they tell it; nothing while they do not yet.
using TPictureReach =
    std::function<std::optional<std::uint64_t>(const unsigned char *data, std::size_t size)>;

// What the whole load claims while it holds this many bytes of its input.
using TInputClaim = std::function<TMemoryClaim(std::uint64_t inputBytes)>;

// The input's bytes in memory.
struct TPictureBytes {
    struct TFree {
        void operator()(unsigned char *data) const { std::free(data); }
    };
    std::unique_ptr<unsigned char, TFree> Data;
    std::size_t Size = 0;
};

// The one read of a picture, which every format's decoder goes through: the input's first bytes
// (head, already read from it) and then as far as the picture reaches, never further, however
// long the input; every byte held is claimed before it is taken, the same for a stream as for a
// file, so that a picture loads through a pipe wherever it loads by name. A regular file is
// checked to be unchanged once read. Once the picture's extent is known, `progress` is told the
// part of it read before each piece of ReportedPiece bytes. Throws TBitmapError (a refused
// claim, a read error, a changed file), std::bad_alloc, or what `progress` throws.
inline constexpr std::size_t ReportedPiece = std::size_t{16} << 20;
TPictureBytes ReadPicture(TPictureInput &input, const unsigned char *head, std::size_t headSize,
                          const TPictureReach &reach, const TInputClaim &claim,
                          const TAvailableMemory &available,
                          const std::function<void(double done)> &progress = {});

} // namespace dizerivuz
