// One way of loading one picture file, as a whole process, for scripts/bench-load-formats to time
// and weigh from outside:
//   load_probe load FILE       the viewer's load command (read, decode, the record's grids)
//   load_probe decode FILE     the program's read and decode alone, no grids
//   load_probe floor FILE      the file's own library decoding it alone: the file read into
//                              memory and decoded in the library's plainest way to its own
//                              output (PNM and BMP, which have no library here: read and
//                              copied once)
//   load_probe qt FILE         Qt's image reader (with the image-formats plugins) decoding it
// Prints nothing; exits non-zero when the picture could not be read.

#include "Loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

using namespace dizerivuz;

namespace {

// A file that cannot be opened gives an empty array, which Floor then turns away by its length
// check, so no separate error is passed up.
QByteArray ReadAll(const char *path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Kept from being optimised away.
volatile unsigned char Sink;

// Pixels holds whatever layout the decoder produced, with no common format: packed rows for PNG
// and JPEG, whole strips or tiles one after another for TIFF, the raw file for PNM and BMP.
// WebpFloor sets only the dimensions and leaves it empty.
struct TPicture {
    std::vector<unsigned char> Pixels;
    int Width = 0, Height = 0;
};

// Decodes from memory in the file's own sample format, as no conversion is requested. Any libpng
// error after the setjmp lands back in its branch, which frees both structs and returns false.
bool PngFloor(const QByteArray &bytes, TPicture &out) {
    struct TSource {
        const QByteArray *Bytes;
        std::size_t At = 0;
    } source{&bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep to, std::size_t n) {
        auto *s = static_cast<TSource *>(png_get_io_ptr(p));
        // At never passes the size, so the subtraction cannot wrap. With 100 bytes and At at 96, a
        // request for 8 exceeds the 4 left; png_error does not return, so the copy below is never
        // reached.
        if (n > static_cast<std::size_t>(s->Bytes->size()) - s->At)
            png_error(p, "short");
        std::memcpy(to, s->Bytes->constData() + s->At, n);
        s->At += n;
    });
    png_read_info(png, info);
    // Has to come before png_read_update_info, which settles the row size that the buffer is laid
    // out by.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.Width = static_cast<int>(png_get_image_width(png, info));
    out.Height = static_cast<int>(png_get_image_height(png, info));
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    out.Pixels.resize(rowBytes * out.Height);
    // The row pointers point into Pixels, so it must already have its final size here and must not
    // be resized until the image is read.
    for (int y = 0; y < out.Height; ++y)
        rows.push_back(out.Pixels.data() + y * rowBytes);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Manager must stay the first member: libjpeg hands back only a pointer to it, and the error
// handler casts that to the whole struct to reach Jump.
struct TJpegErrors {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

bool JpegFloor(const QByteArray &bytes, TPicture &out) {
    jpeg_decompress_struct info{};
    TJpegErrors errors;
    info.err = jpeg_std_error(&errors.Manager);
    // libjpeg's default handler ends the process; this one jumps back into JpegFloor, so a bad
    // picture becomes a false return.
    errors.Manager.error_exit = [](j_common_ptr i) {
        std::longjmp(reinterpret_cast<TJpegErrors *>(i->err)->Jump, 1);
    };
    // Set before the decompressor is created, since creation can fail too. The zeroed info lets
    // the destroy call cope with a struct that was never set up.
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    out.Width = static_cast<int>(info.output_width);
    out.Height = static_cast<int>(info.output_height);
    // Colour pictures usually give 3 components and grey ones 1, so a row 640 pixels wide takes
    // 1920 or 640 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(out.Width) * info.output_components;
    out.Pixels.resize(rowBytes * out.Height);
    // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and picks the
    // next row's place.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.Pixels.data() + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// libtiff opens the path itself, so the bytes Floor has read serve only to recognise the format.
bool TiffFloor(const char *path, TPicture &out) {
    TIFF *tiff = TIFFOpen(path, "r");
    if (!tiff)
        return false;
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    out.Width = static_cast<int>(width);
    out.Height = static_cast<int>(height);
    const bool tiled = TIFFIsTiled(tiff);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // Each strip or tile gets a slot of the full size. With 100 rows in strips of 16 there are 7
    // slots, and the last, holding 4 rows, keeps zeros at its end.
    const tmsize_t size = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    out.Pixels.resize(static_cast<std::size_t>(size) * count);
    bool ok = true;
    for (std::uint32_t i = 0; i < count && ok; ++i)
        ok = (tiled ? TIFFReadEncodedTile(tiff, i, out.Pixels.data() + i * size, size)
                    : TIFFReadEncodedStrip(tiff, i, out.Pixels.data() + i * size, size)) >= 0;
    TIFFClose(tiff);
    return ok;
}

bool WebpFloor(const QByteArray &bytes, TPicture &out) {
    int width = 0, height = 0;
    std::uint8_t *rgba = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size()), &width, &height);
    if (!rgba)
        return false;
    out.Width = width;
    out.Height = height;
    // Four bytes per pixel make this index the middle of the buffer: for 10 by 10 pixels, byte 200
    // of 400. The volatile write uses the decoded result before it is freed.
    Sink = rgba[static_cast<std::size_t>(width) * height * 2];
    WebPFree(rgba);
    return true;
}

// Chooses the decoder by the leading bytes, not the file name; an unknown signature counts as a
// failure.
bool Floor(const char *path, TPicture &out) {
    const QByteArray bytes = ReadAll(path);
    if (bytes.size() < 4)
        return false;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    if (b[0] == 0x89 && b[1] == 'P')
        return PngFloor(bytes, out);
    if (b[0] == 0xFF && b[1] == 0xD8)
        return JpegFloor(bytes, out);
    if ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))
        return TiffFloor(path, out);
    if (bytes.startsWith("RIFF"))
        return WebpFloor(bytes, out);
    // PNM and BMP have no library here: their floor is the file copied once.
    if (b[0] == 'P' || (b[0] == 'B' && b[1] == 'M')) {
        const QSize size = TBitmap::ReadDimensions(QString::fromLocal8Bit(path));
        out.Width = size.width();
        out.Height = size.height();
        // The header is copied along with the pixels, since nothing is decoded.
        out.Pixels.assign(bytes.begin(), bytes.end());
        return true;
    }
    return false;
}

} // namespace

// Exits with 0 when the picture was read, 1 when it was not, and 2 for a wrong argument count or
// an unknown mode.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const std::string mode = argv[1];
    const QString file = QString::fromLocal8Bit(argv[2]);
    if (mode == "load") {
        TBitmap bitmap;
        THeightField field;
        // LoadPictureFile returns true on failure, hence the 1.
        return LoadPictureFile(file, bitmap, field) ? 1 : 0;
    }
    if (mode == "decode") {
        TBitmap bitmap;
        try {
            bitmap.LoadFromFile(file);
        } catch (const std::exception &) {
            return 1;
        }
        return bitmap.Width() > 0 ? 0 : 1;
    }
    if (mode == "floor") {
        TPicture picture;
        return Floor(argv[2], picture) ? 0 : 1;
    }
    if (mode == "qt") {
        // Zero lifts Qt's limit on image memory, so large pictures are not refused.
        QImageReader::setAllocationLimit(0);
        QImageReader reader(file);
        reader.setDecideFormatFromContent(true);
        QImage image;
        return reader.read(&image) ? 0 : 1;
    }
    return 2;
}
