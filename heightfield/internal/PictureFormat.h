#pragma once

// The kinds of picture file the load reads, each in a file of its own, behind one interface:
// the loader reads the file once into memory and hands each step the bytes it has.

#include "PictureRead.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace dizerivuz {

// Larger sides are refused outright; the memory check decides about everything below.
constexpr std::int64_t MaxSide = 1 << 24;

// What a picture's header says: enough to claim the memory of its load before any pixel is
// decoded.
struct TPictureHeader {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // 16 bits a channel: decoded to Format_RGBX64 (the channels' full precision), otherwise to
    // Format_RGB32.
    bool Wide = false;
    // What the decoder itself takes while it runs, besides the file and the decoded picture.
    std::uint64_t Scratch = 0;

    QImage::Format Format() const { return Wide ? QImage::Format_RGBX64 : QImage::Format_RGB32; }
    // Bytes of the decoded picture.
    std::uint64_t PictureBytes() const {
        return static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height) *
               (Wide ? 8 : 4);
    }
};

// Told now and then how far a decode has come (0 to 1), between the library's steps; may throw
// to stop it.
using TDecodeProgress = std::function<void(double done)>;

// Stands for "the whole file" where a file's size is asked: a stream not yet read to its end.
constexpr std::uint64_t SizeNotKnown = UINT64_MAX;

class TPictureFormat {
public:
    virtual ~TPictureFormat() = default;

    // The kind as messages name it: "PNG".
    virtual const char *Name() const = 0;

    // Whether the first bytes (size of them, perhaps fewer than the signature) are this kind's
    // signature.
    virtual bool Recognises(const unsigned char *data, std::size_t size) const = 0;

    // The header, from the first `size` bytes of a file of fileSize bytes (SizeNotKnown while a
    // stream is still being read): nothing when those bytes end before the header does. Throws
    // TBitmapError for a header this program does not read, or one the file's size cannot hold.
    virtual std::optional<TPictureHeader> ReadHeader(const unsigned char *data, std::size_t size,
                                                     std::uint64_t fileSize) const = 0;

    // Throws TBitmapError when a file of fileSize bytes could never hold the picture that its
    // first bytes claim: asked before the memory it claims is.
    virtual void CheckReach(const unsigned char *data, std::size_t size,
                            std::uint64_t fileSize) const {
        (void)data, (void)size, (void)fileSize;
    }

    // How far into the file the picture reaches, as its bytes arrive (the header is in the
    // first `size`, of a file of fileSize or SizeNotKnown): what follows is never read. Without
    // a way to tell, the file is read to its end.
    virtual TPictureReach Reach(const unsigned char *data, std::size_t size,
                                std::uint64_t fileSize) const {
        (void)data, (void)size, (void)fileSize;
        return [](const unsigned char *, std::size_t) { return std::optional<std::uint64_t>(); };
    }

    // The header of the whole file, after every check that needs no pixel decoded. Throws
    // TBitmapError as ReadHeader does, and when the file ends before its header does.
    virtual TPictureHeader CheckFile(const unsigned char *data, std::size_t size) const = 0;

    // Decodes the whole file (already checked) into picture, of the header's size and format,
    // telling progress now and then. Throws TBitmapError when the pixels are not all there or are
    // damaged: a picture is decoded whole or not at all.
    virtual void Decode(const unsigned char *data, std::size_t size, QImage &picture,
                        const TDecodeProgress &progress) const = 0;
};

// The kinds, one in each file.
const TPictureFormat &BmpFormat();
const TPictureFormat &PngFormat();
const TPictureFormat &JpegFormat();
const TPictureFormat &TiffFormat();
const TPictureFormat &WebpFormat();
const TPictureFormat &PnmFormat();

// The kind whose signature the first bytes carry. Throws TBitmapError for an empty file, or one
// of no kind this program reads (naming the kind where it is a known picture format).
const TPictureFormat &FormatOf(const unsigned char *data, std::size_t size);

// Bytes the longest signature needs.
constexpr std::size_t SignatureBytes = 16;

} // namespace dizerivuz
