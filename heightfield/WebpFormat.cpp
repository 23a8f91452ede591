// WebP through libwebp: lossy and lossless, still pictures, decoded straight into the decoded
// picture's layout.

#include "BitmapError.h"
#include "PictureFormat.h"

#include <webp/decode.h>

#include <bit>
#include <cstring>
#include <string>

namespace dizerivuz {

namespace {

// Turns a libwebp status other than OK into the exception callers see, and never returns. The size
// goes only into the cut-short message; statuses without a case of their own keep their number in
// the text.
[[noreturn]] void Fail(VP8StatusCode status, std::size_t size) {
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
        throw TBitmapError("the file is cut short: it ends at byte " + std::to_string(size) +
                               ", before the picture does",
                           TPictureProblem::CutShort);
    case VP8_STATUS_OUT_OF_MEMORY:
        throw TBitmapError("out of memory for the WebP decoder", TPictureProblem::OutOfMemory);
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        throw TBitmapError("a WebP picture of a kind this program does not read",
                           TPictureProblem::Unsupported);
    default:
        throw TBitmapError("the picture's data are damaged (libwebp: status " +
                           std::to_string(static_cast<int>(status)) + ")");
    }
}

// Holds no fields, so one constant instance can serve every call; whatever a method needs comes in
// through its arguments.
class TWebpFormat final : public TPictureFormat {
public:
    const char *Name() const override { return "WebP"; }

    bool Recognises(const unsigned char *data, std::size_t size) const override {
        // The length test comes first so that neither comparison reads past the data. Bytes 4 to 7
        // are skipped because they hold the container's size, which differs from file to file.
        return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 &&
               std::memcmp(data + 8, "WEBP", 4) == 0;
    }

    std::optional<TPictureHeader> ReadHeader(const unsigned char *data, std::size_t size,
                                             std::uint64_t fileSize) const override {
        WebPBitstreamFeatures features;
        const VP8StatusCode status = WebPGetFeatures(data, size, &features);
        // Too few bytes is an error only when the whole file is already here. Otherwise the empty
        // result tells the caller that a longer piece may succeed.
        if (status == VP8_STATUS_NOT_ENOUGH_DATA && size != fileSize)
            return std::nullopt;
        if (status != VP8_STATUS_OK)
            Fail(status, size);
        if (features.has_animation)
            throw TBitmapError("an animated WebP picture, which this program does not read",
                               TPictureProblem::Unsupported);
        TPictureHeader header;
        header.Width = features.width;
        header.Height = features.height;
        const std::uint64_t pixels =
            static_cast<std::uint64_t>(header.Width) * static_cast<std::uint64_t>(header.Height);
        // A lossless picture is decoded whole into 32-bit pixels before it is copied out, with a
        // cache of rows; a lossy one keeps rows of macroblocks, and its alpha whole.
        const bool lossy = features.format == 1;
        // An estimate in bytes, in 64 bits so that large dimensions do not overflow. For 1000 by
        // 1000, lossy without alpha gives 0 + 256000 + 1048576 = 1304576, and lossless gives
        // 5304576. A format other than 1 takes the larger, lossless figure.
        header.Scratch = (lossy ? (features.has_alpha ? pixels : 0) : 4 * pixels) +
                         static_cast<std::uint64_t>(header.Width) * 4 * 64 + (1 << 20);
        return header;
    }

    // The RIFF container's size, and its padding to an even number of bytes.
    TPictureReach Reach(const unsigned char *, std::size_t, std::uint64_t) const override {
        return [](const unsigned char *data, std::size_t size) -> std::optional<std::uint64_t> {
            if (size < 8)
                return std::nullopt;
            // The size is little-endian. The top byte is widened before its shift, since as an int
            // it could run into the sign bit.
            const std::uint64_t riff =
                data[4] | data[5] << 8 | data[6] << 16 | std::uint64_t{data[7]} << 24;
            // The 8 bytes of tag and size field are not counted in the stored size. A stored 27
            // gives 8 + 27 + 1 = 36.
            return 8 + riff + (riff & 1);
        };
    }

    TPictureHeader CheckFile(const unsigned char *data, std::size_t size) const override {
        // Passing the size as the file size too rules out the empty result, so the dereference has
        // a header to read or ReadHeader has thrown.
        return *ReadHeader(data, size, size);
    }

    // libwebp decodes in one call, which tells no progress.
    void Decode(const unsigned char *data, std::size_t size, QImage &picture,
                const TDecodeProgress &progress) const override {
        progress(0);
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
            throw TBitmapError("the WebP library is not the version this program was built with",
                               TPictureProblem::Failed);
        // Format_RGB32: 0xffRRGGBB in the machine's order. Colours are not multiplied by alpha.
        config.output.colorspace =
            std::endian::native == std::endian::little ? MODE_BGRA : MODE_ARGB;
        // libwebp writes into the picture's own pixels, so the picture must already be allocated
        // at the header's dimensions. The stride carries any row padding, and the size lets
        // libwebp reject a buffer that is too small.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = picture.bits();
        config.output.u.RGBA.stride = static_cast<int>(picture.bytesPerLine());
        config.output.u.RGBA.size = static_cast<std::size_t>(picture.sizeInBytes());
        const VP8StatusCode status = WebPDecode(data, size, &config);
        // Runs before the status is tested, so a failed decode is released too. The pixels, being
        // external memory, stay with the picture.
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK)
            Fail(status, size);
        // Format_RGB32 expects the top byte to be 0xFF, so the alpha is overwritten, not blended:
        // 0x00123456 becomes 0xFF123456.
        if (config.input.has_alpha)
            for (int y = 0; y < picture.height(); ++y) {
                QRgb *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    line[x] |= 0xFF000000u;
            }
    }
};

} // namespace

const TPictureFormat &WebpFormat() {
    // Built on the first call and kept until the program ends, so callers may hold the reference
    // but do not own it.
    static const TWebpFormat format;
    return format;
}

} // namespace dizerivuz
