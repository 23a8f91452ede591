// PNG through libpng: every colour type and depth, palettes, interlaced pictures. libpng expands
// palettes and small grey depths and drops alpha, and writes each row straight into the decoded
// picture in its layout.

#include "LibraryRun.h"
#include "PictureFormat.h"

#include <png.h>

#include <bit>
#include <cstring>
#include <vector>

namespace dizerivuz {

namespace {

constexpr unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void ReadBytes(png_structp png, png_bytep to, std::size_t n) {
    auto *run = static_cast<TLibraryRun *>(png_get_io_ptr(png));
    if (!run->Take(to, n))
        png_longjmp(png, 1);
}

void OnError(png_structp png, png_const_charp message) {
    auto *run = static_cast<TLibraryRun *>(png_get_error_ptr(png));
    run->Fail(TPictureProblem::Damaged, message);
    png_longjmp(png, 1);
}

// libpng warns only about ancillary chunks (text, colour profiles, checksums of chunks it then
// leaves out): never about the pixels, whose every fault is an error.
void OnWarning(png_structp, png_const_charp) {}

// One read of the file by libpng. The steps that may jump back hold no object with a destructor.
class TPngReader {
public:
    TPngReader(const unsigned char *data, std::size_t size, bool whole) {
        Run.Data = data;
        Run.Size = size;
        Run.Whole = whole;
        Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Run, OnError, OnWarning);
        if (Png)
            Info = png_create_info_struct(Png);
        if (!Png || !Info) {
            Run.Fail(TPictureProblem::OutOfMemory, "out of memory for the PNG reader");
            return;
        }
        png_set_read_fn(Png, &Run, ReadBytes);
        png_set_user_limits(Png, MaxSide, MaxSide);
    }
    ~TPngReader() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
    TPngReader(const TPngReader &) = delete;
    TPngReader &operator=(const TPngReader &) = delete;

    // Everything up to the pixels.
    bool ReadInfo() {
        if (!Info)
            return false;
        if (setjmp(png_jmpbuf(Png)))
            return false;
        png_read_info(Png, Info);
        return true;
    }

    TPictureHeader Header() const {
        TPictureHeader header;
        header.Width = static_cast<std::int32_t>(png_get_image_width(Png, Info));
        header.Height = static_cast<std::int32_t>(png_get_image_height(Png, Info));
        header.Wide = png_get_bit_depth(Png, Info) == 16;
        // A pointer to each row of the picture, libpng's rows (the one being read and the one
        // before, for the filters) and zlib's window.
        header.Scratch = static_cast<std::uint64_t>(header.Height) * sizeof(png_bytep) +
                         2 * (static_cast<std::uint64_t>(header.Width) * 8 + 64) + (64 << 10);
        return header;
    }

    // The pixels into rows of the picture's layout, and the rest of the file to its end, telling
    // progress between rows.
    bool ReadImage(png_bytepp rows, std::size_t rowBytes, int height,
                   const TDecodeProgress &progress) {
        if (setjmp(png_jmpbuf(Png)))
            return false;
        const int colorType = png_get_color_type(Png, Info);
        const bool wide = png_get_bit_depth(Png, Info) == 16;
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(Png);
        if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
            png_set_expand_gray_1_2_4_to_8(Png);
            png_set_gray_to_rgb(Png);
        }
        png_set_strip_alpha(Png);
        constexpr bool little = std::endian::native == std::endian::little;
        if (wide) {
            // Format_RGBX64: red, green, blue and a full fourth channel, each 16 bits in the
            // machine's order.
            if (little)
                png_set_swap(Png);
            png_set_filler(Png, 0xFFFF, PNG_FILLER_AFTER);
        } else {
            // Format_RGB32: 0xffRRGGBB in the machine's order.
            if (little)
                png_set_bgr(Png);
            png_set_filler(Png, 0xFF, little ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
        }
        const int passes = png_set_interlace_handling(Png);
        png_read_update_info(Png, Info);
        if (png_get_rowbytes(Png, Info) != rowBytes)
            png_error(Png, "the rows do not come out in the decoded picture's layout");
        ReadRows(rows, passes, height, progress);
        png_read_end(Png, nullptr);
        return true;
    }

    TLibraryRun Run;

private:
    // Every pass of every row: an interlaced picture's later passes fill in the rows of the
    // earlier ones.
    void ReadRows(png_bytepp rows, int passes, int height, const TDecodeProgress &progress) {
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < height; ++y) {
                if (y % 64 == 0)
                    progress((static_cast<double>(pass) * height + y) / (passes * height));
                png_read_row(Png, rows[y], nullptr);
            }
    }

    png_structp Png = nullptr;
    png_infop Info = nullptr;
};

// Where the file's end chunk ends, followed chunk by chunk as the bytes arrive.
struct TPngEnd {
    std::uint64_t Pos = sizeof Signature;

    std::optional<std::uint64_t> operator()(const unsigned char *data, std::size_t size) {
        while (Pos + 8 <= size) {
            const unsigned char *chunk = data + Pos;
            const std::uint64_t length =
                std::uint64_t{chunk[0]} << 24 | chunk[1] << 16 | chunk[2] << 8 | chunk[3];
            // Not a chunk: the file is read on, and libpng says what is wrong with it.
            if (length > PNG_UINT_31_MAX)
                return std::nullopt;
            Pos += 12 + length;
            if (std::memcmp(chunk + 4, "IEND", 4) == 0)
                return Pos;
        }
        return std::nullopt;
    }
};

class TPngFormat final : public TPictureFormat {
public:
    const char *Name() const override { return "PNG"; }

    bool Recognises(const unsigned char *data, std::size_t size) const override {
        return size >= sizeof Signature && std::memcmp(data, Signature, sizeof Signature) == 0;
    }

    std::optional<TPictureHeader> ReadHeader(const unsigned char *data, std::size_t size,
                                             std::uint64_t fileSize) const override {
        TPngReader reader(data, size, size == fileSize);
        if (reader.ReadInfo())
            return reader.Header();
        if (reader.Run.WantedMore)
            return std::nullopt;
        reader.Run.Throw("libpng");
    }

    TPictureReach Reach(const unsigned char *, std::size_t, std::uint64_t) const override {
        return TPngEnd{};
    }

    TPictureHeader CheckFile(const unsigned char *data, std::size_t size) const override {
        TPngReader reader(data, size, true);
        if (!reader.ReadInfo())
            reader.Run.Throw("libpng");
        return reader.Header();
    }

    void Decode(const unsigned char *data, std::size_t size, QImage &picture,
                const TDecodeProgress &progress) const override {
        std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height()));
        for (int y = 0; y < picture.height(); ++y)
            rows[static_cast<std::size_t>(y)] = picture.scanLine(y);
        const std::size_t rowBytes =
            static_cast<std::size_t>(picture.width()) * (picture.depth() / 8);
        TPngReader reader(data, size, true);
        if (!reader.ReadInfo() ||
            !reader.ReadImage(rows.data(), rowBytes, picture.height(), progress))
            reader.Run.Throw("libpng");
    }
};

} // namespace

const TPictureFormat &PngFormat() {
    static const TPngFormat format;
    return format;
}

} // namespace dizerivuz
