/*
 * Chooses the reader for a picture from its bytes alone. FormatOf asks the supported formats in
 * turn and returns the first that recognises the data; failing that, it looks through a table of
 * other signatures so that the error can name the kind. It either returns a format or throws
 * TBitmapError.
 */
#include "PictureFormat.h"

#include "BitmapError.h"

#include <cstring>
#include <string>

namespace dizerivuz {

namespace {

// Pictures of kinds this program does not read, by their signatures, so that the reason can
// name what the file is.
struct TOtherKind {
    std::size_t Offset;
    const char *Magic;
    // Given explicitly because some signatures contain zero bytes, where strlen would stop short.
    std::size_t Length;
    const char *Name;
};

const TOtherKind OtherKinds[] = {
    {0, "GIF8", 4, "GIF"},
    {0, "\0\0\0\x0CjP  \r\n\x87\n", 12, "JPEG 2000"},
    {0, "\xFF\x4F\xFF\x51", 4, "JPEG 2000"},
    {0, "\xFF\x0A", 2, "JPEG XL"},
    {0, "\0\0\0\x0CJXL \r\n\x87\n", 12, "JPEG XL"},
    {4, "ftypavif", 8, "AVIF"},
    {4, "ftypheic", 8, "HEIF"},
    {4, "ftypmif1", 8, "HEIF"},
    {0, "8BPS", 4, "Photoshop"},
    {0, "v/1\x01", 4, "OpenEXR"},
    {0, "qoif", 4, "QOI"},
};

} // namespace

const TPictureFormat &FormatOf(const unsigned char *data, std::size_t size) {
    // Tested first, so that an empty file gets its own message and no format is asked about zero
    // bytes.
    if (size == 0)
        throw TBitmapError("the file is empty", TPictureProblem::Empty);
    for (const TPictureFormat *format :
         {&BmpFormat(), &PngFormat(), &JpegFormat(), &TiffFormat(), &WebpFormat(), &PnmFormat()})
        if (format->Recognises(data, size))
            return *format;
    // The size test keeps memcmp inside the data: a row with offset 4 and length 8 needs at least
    // 12 bytes.
    for (const TOtherKind &kind : OtherKinds)
        if (size >= kind.Offset + kind.Length &&
            std::memcmp(data + kind.Offset, kind.Magic, kind.Length) == 0) {
            TBitmapError error(std::string("not a picture this program reads: it is a ") +
                                   kind.Name + " picture",
                               TPictureProblem::NotAPicture);
            error.Kind = kind.Name;
            throw error;
        }
    throw TBitmapError("not a picture this program reads (no signature of BMP, PNG, JPEG, TIFF, "
                       "WebP, PBM, PGM or PPM)",
                       TPictureProblem::NotAPicture);
}

} // namespace dizerivuz
