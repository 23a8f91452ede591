/*
 * Encodes a QImage as PNG, JPEG, TIFF, WebP or PNM in the variant its options choose. Pixels come
 * through ChannelsAt; PNG and TIFF then cut them to the wanted depth with AtDepth and pack them
 * with PackSample, or store indices from MakePalette. Grey output is the red channel alone, and
 * alpha is made up by AlphaAt, not taken from the image. PNG, JPEG and TIFF are written by their
 * libraries straight to the file, WebP is encoded in memory and handed to WriteBytes, and PnmBytes
 * only returns the bytes. A writer that fails after opening its file returns false and leaves the
 * file there.
 */
#include "PictureWriters.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

namespace dizerivuz {

namespace {

// Only this format counts as 16 bits a channel. ChannelsAt reads the rows of other images as
// 32-bit QRgb values, so callers must pass RGBX64 or a 32-bit RGB format.
bool Wide(const QImage &image) {
    return image.format() == QImage::Format_RGBX64;
}

// The channels of pixel (x, y), 16 bits each for a wide image, else bytes.
struct TChannels {
    std::uint32_t R, G, B;
};

TChannels ChannelsAt(const QImage &image, int x, int y) {
    if (Wide(image)) {
        const QRgba64 p = reinterpret_cast<const QRgba64 *>(image.constScanLine(y))[x];
        return {p.red(), p.green(), p.blue()};
    }
    const QRgb p = reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
    return {static_cast<std::uint32_t>(qRed(p)), static_cast<std::uint32_t>(qGreen(p)),
            static_cast<std::uint32_t>(qBlue(p))};
}

// An alpha that changes from pixel to pixel, so that a reader that used it would be caught.
std::uint32_t AlphaAt(int x, int y, std::uint32_t max) {
    // The remainder keeps the result within 0..max: for max 255, pixel (7, 0) gives 259 % 256 = 3.
    return (static_cast<std::uint32_t>(x * 37 + y * 11) % (max + 1));
}

// The image's colours in order of first appearance, and each pixel's index among them.
struct TPalette {
    std::vector<QRgb> Colors;
    std::vector<int> Index; // row by row
};

// Appends to `palette`, which must come in empty. The result is known only at the end: false for a
// wide image, whose channels do not fit a QRgb, or for more colours than `bits` can number. The
// palette is filled either way, so look at the result before using it.
bool MakePalette(const QImage &image, int bits, TPalette &palette) {
    std::map<QRgb, int> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const TChannels c = ChannelsAt(image, x, y);
            const QRgb rgb =
                qRgb(static_cast<int>(c.R), static_cast<int>(c.G), static_cast<int>(c.B));
            auto found = seen.find(rgb);
            if (found == seen.end()) {
                // A new colour gets the number of colours before it as its index, so pixels A B A
                // C become 0 1 0 2. The index must be taken before the push_back below.
                found = seen.emplace(rgb, static_cast<int>(palette.Colors.size())).first;
                palette.Colors.push_back(rgb);
            }
            palette.Index.push_back(found->second);
        }
    // With 4 bits, 16 colours pass and 17 do not.
    return !Wide(image) && palette.Colors.size() <= (std::size_t{1} << bits);
}

// Packs samples of `bits` bits each, the first in the highest bits of its byte.
void PackSample(std::vector<unsigned char> &row, std::size_t i, std::uint32_t value, int bits) {
    // High byte first, the order PNG stores. WriteTiff must not send its 16-bit samples here,
    // since libtiff wants them in the machine's order.
    if (bits == 16) {
        row[2 * i] = static_cast<unsigned char>(value >> 8);
        row[2 * i + 1] = static_cast<unsigned char>(value);
    } else if (bits == 8) {
        row[i] = static_cast<unsigned char>(value);
    } else {
        // For 4 bits, sample 3 starts at bit 12: byte 1, shifted by 8 - 4 - 4 = 0, the low half.
        // The value is OR-ed in, so the row must start zeroed and the value must fit in `bits`.
        // Depths of 1, 2 and 4 never straddle two bytes.
        const std::size_t bit = i * static_cast<std::size_t>(bits);
        row[bit / 8] |= static_cast<unsigned char>(value << (8 - bits - bit % 8));
    }
}

// A grey or colour channel at `bits`: as it is at the image's own depth, shifted down to fewer
// bits (the tests pick values that survive that).
std::uint32_t AtDepth(std::uint32_t value, bool wideImage, int bits) {
    // A byte of 200 at 4 bits is 200 >> 4 = 12. Values are never scaled up: an 8-bit image written
    // at 16 bits keeps 200 as 200 out of 65535, so full-range 16-bit output needs a wide image.
    const int from = wideImage ? 16 : 8;
    return bits >= from ? value : value >> (from - bits);
}

} // namespace

bool WriteBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool WritePng(const QString &path, const QImage &image, const TPngOptions &options) {
    const bool palette =
        options.Kind == TColorKind::Palette || options.Kind == TColorKind::PaletteAlpha;
    const bool grey = options.Kind == TColorKind::Grey || options.Kind == TColorKind::GreyAlpha;
    const bool alpha =
        options.Kind == TColorKind::GreyAlpha || options.Kind == TColorKind::RgbAlpha;
    const int colorType = palette ? PNG_COLOR_TYPE_PALETTE
                          : grey  ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                  : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    // Samples for each pixel: 1 for a palette or grey, 2 for grey with alpha, 3 for RGB, 4 for RGB
    // with alpha.
    const int channels = palette ? 1 : (grey ? 1 : 3) + (alpha ? 1 : 0);
    TPalette colors;
    // Checked before the file is opened, so a picture with too many colours leaves no file behind.
    if (palette && !MakePalette(image, options.Bits, colors))
        return false;
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    // With no handlers given, libpng reports an error by jumping to png_jmpbuf. If either struct
    // cannot be made, the write below is skipped and the cleanup still runs.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Everything the write keeps is made before the jump back that a libpng error takes.
    std::vector<std::vector<unsigned char>> rows;
    std::vector<png_bytep> pointers;
    std::vector<png_color> entries;
    std::vector<png_byte> opacity;
    // Rounded up to whole bytes, as each PNG row starts on a byte: 20 pixels of 1 bit take (20 +
    // 7) / 8 = 3.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(image.width()) * channels * options.Bits + 7) / 8;
    const std::uint32_t maxAlpha = (1u << options.Bits) - 1;
    for (int y = 0; y < image.height(); ++y) {
        std::vector<unsigned char> row(rowBytes, 0);
        for (int x = 0; x < image.width(); ++x) {
            // Counted in samples, not bytes; PackSample turns it into a place in the row. Pixel 2
            // of an RGBA image starts at sample 8.
            const std::size_t at = static_cast<std::size_t>(x) * channels;
            if (palette) {
                PackSample(row, at, static_cast<std::uint32_t>(colors.Index[y * image.width() + x]),
                           options.Bits);
                continue;
            }
            const TChannels c = ChannelsAt(image, x, y);
            const bool wide = Wide(image);
            PackSample(row, at, AtDepth(c.R, wide, options.Bits), options.Bits);
            if (!grey) {
                PackSample(row, at + 1, AtDepth(c.G, wide, options.Bits), options.Bits);
                PackSample(row, at + 2, AtDepth(c.B, wide, options.Bits), options.Bits);
            }
            if (alpha)
                PackSample(row, at + channels - 1, AlphaAt(x, y, maxAlpha), options.Bits);
        }
        rows.push_back(std::move(row));
    }
    // The pointers lead into `rows`, which must stay unchanged until png_write_image is done.
    for (auto &row : rows)
        pointers.push_back(row.data());
    if (palette) {
        for (QRgb c : colors.Colors)
            entries.push_back({static_cast<png_byte>(qRed(c)), static_cast<png_byte>(qGreen(c)),
                               static_cast<png_byte>(qBlue(c))});
        // Opacities 0, 97, 194, 35 and so on: the first entry is fully transparent, and since 97
        // is odd no two of up to 256 entries share a value.
        for (std::size_t i = 0; i < entries.size(); ++i)
            opacity.push_back(static_cast<png_byte>(i * 97 % 256));
    }
    // Volatile because it is changed after setjmp; a plain local would have no defined value after
    // a jump back.
    volatile bool written = false;
    // An error in the block comes back here with a nonzero value, so the block is passed over and
    // `written` stays false.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                     static_cast<png_uint_32>(image.height()), options.Bits, colorType,
                     options.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // The palette and its opacities must be set before png_write_info, which writes them out
        // ahead of the pixels.
        if (palette) {
            png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
            if (options.Kind == TColorKind::PaletteAlpha)
                png_set_tRNS(png, info, opacity.data(), static_cast<int>(opacity.size()), nullptr);
        }
        png_write_info(png, info);
        // Takes the whole picture at once and makes the seven Adam7 passes itself when the file is
        // interlaced.
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose comes first so that the file is closed whatever happened. It also flushes, so a full
    // disk found only then still counts as a failure.
    return std::fclose(file) == 0 && written;
}

namespace {

// `Manager` must stay the first member: libjpeg keeps a pointer to it, and JpegFailed casts that
// pointer back to the whole struct to reach `Jump`.
struct TJpegErrors {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

// Replaces libjpeg's own handler, which would end the process. It must not return, as libjpeg does
// not expect to go on after an error.
void JpegFailed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TJpegErrors *>(info->err)->Jump, 1);
}

} // namespace

bool WriteJpeg(const QString &path, const QImage &image, const TJpegOptions &options) {
    if (Wide(image))
        return false;
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    // Starts zeroed, so the destroy at the end has nothing stale to free if creation itself fails.
    jpeg_compress_struct info{};
    TJpegErrors errors;
    // Set before jpeg_create_compress, which may already report an error through it.
    info.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = JpegFailed;
    const int components = options.Grey ? 1 : 3;
    std::vector<unsigned char> row(static_cast<std::size_t>(image.width()) * components);
    volatile bool written = false;
    if (!setjmp(errors.Jump)) {
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file);
        info.image_width = static_cast<JDIMENSION>(image.width());
        info.image_height = static_cast<JDIMENSION>(image.height());
        info.input_components = components;
        info.in_color_space = options.Grey ? JCS_GRAYSCALE : JCS_RGB;
        // Reads in_color_space, so that must be set first. It also resets quality, sampling,
        // restarts and scans, so those settings have to follow it.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, options.Quality, TRUE);
        // The defaults sample luma two by two against one by one for the colour channels, which
        // halves colour both ways. Bringing luma down to one by one keeps colour at full size.
        if (!options.Grey && !options.Subsampled)
            info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
        info.restart_in_rows = options.RestartRows;
        if (options.Progressive)
            jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        // jpeg_write_scanlines moves next_scanline on, so the loop has no counter of its own, and
        // the one-row buffer is reused for each line.
        while (info.next_scanline < info.image_height) {
            const int y = static_cast<int>(info.next_scanline);
            for (int x = 0; x < image.width(); ++x) {
                const TChannels c = ChannelsAt(image, x, y);
                if (options.Grey) {
                    row[x] = static_cast<unsigned char>(c.R);
                } else {
                    row[3 * x] = static_cast<unsigned char>(c.R);
                    row[3 * x + 1] = static_cast<unsigned char>(c.G);
                    row[3 * x + 2] = static_cast<unsigned char>(c.B);
                }
            }
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        written = true;
    }
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0 && written;
}

bool WriteTiff(const QString &path, const QImage &image, const TTiffOptions &options) {
    const bool palette = options.Kind == TColorKind::Palette;
    const bool grey = options.Kind == TColorKind::Grey || options.Kind == TColorKind::GreyAlpha;
    const bool alpha =
        options.Kind == TColorKind::GreyAlpha || options.Kind == TColorKind::RgbAlpha;
    const int colours = grey || palette ? 1 : 3;
    // Samples for each pixel, alpha included and last: a grey image with alpha has 2, RGB with
    // alpha 4.
    const int samples = colours + (alpha ? 1 : 0);
    const int bits = options.Bits;
    TPalette colors;
    if (palette && !MakePalette(image, bits, colors))
        return false;
    // In libtiff's mode the letter after "w" is the byte order, not binary: "b" makes a big-endian
    // file, "l" a little-endian one.
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), options.BigEndian ? "wb" : "wl");
    if (!tiff)
        return false;
    const std::uint32_t width = static_cast<std::uint32_t>(image.width());
    const std::uint32_t height = static_cast<std::uint32_t>(image.height());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 options.Planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 palette ? PHOTOMETRIC_PALETTE
                 : grey  ? (options.WhiteIsZero ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)
                         : PHOTOMETRIC_RGB);
    // The extra sample has to be declared as alpha, here the kind that colours are not multiplied
    // by; without it a reader could not tell what the additional channel means.
    if (alpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // Indexed by the value of TTiffCompression, so the order here must follow that enum's.
    const int compression[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                               COMPRESSION_PACKBITS};
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression[static_cast<int>(options.Compression)]);
    // Must come after the compression tag: libtiff knows the predictor only once a codec that has
    // one, such as LZW or Deflate, is chosen.
    if (options.Predictor)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    std::vector<std::uint16_t> map[3];
    if (palette) {
        // TIFF wants a full table for each channel, 16 entries at 4 bits, however few colours are
        // used; the rest stay black.
        for (auto &channel : map)
            channel.assign(std::size_t{1} << bits, 0);
        for (std::size_t i = 0; i < colors.Colors.size(); ++i) {
            // Colour map entries are 16 bits wide, so a byte is spread over them: 255 * 257 =
            // 65535.
            map[0][i] = static_cast<std::uint16_t>(qRed(colors.Colors[i]) * 257);
            map[1][i] = static_cast<std::uint16_t>(qGreen(colors.Colors[i]) * 257);
            map[2][i] = static_cast<std::uint16_t>(qBlue(colors.Colors[i]) * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    // TIFF asks for tile sides that are multiples of 16.
    constexpr std::uint32_t Tile = 16;
    if (options.Tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, Tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, Tile);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(options.RowsPerStrip));
    }
    const std::uint32_t maxValue = (1u << bits) - 1;
    // The samples of one plane (or of all, -1) for columns x0..x0+n of row y, in native order
    // for 16 bits as libtiff takes them.
    const auto samplesOf = [&](std::uint32_t y, std::uint32_t x0, std::uint32_t n, int plane,
                               std::vector<unsigned char> &row) {
        // An interleaved row holds all the samples of a pixel together, a plane's row just one, so
        // the buffer's size and the positions in it follow from this.
        const int step = plane < 0 ? samples : 1;
        row.assign((static_cast<std::size_t>(n) * step * bits + 7) / 8, 0);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t x = x0 + i;
            std::uint32_t values[4];
            // Tiles are written whole even where they reach past the picture, so the places
            // outside it are filled with zeros.
            if (x >= width || y >= height) {
                values[0] = values[1] = values[2] = values[3] = 0;
            } else if (palette) {
                values[0] = static_cast<std::uint32_t>(colors.Index[y * width + x]);
            } else {
                const TChannels c = ChannelsAt(image, static_cast<int>(x), static_cast<int>(y));
                const bool wide = Wide(image);
                values[0] = AtDepth(c.R, wide, bits);
                // At 1 bit white is 1 and is stored as 1 - 1 = 0. Alpha is not turned round.
                if (grey && options.WhiteIsZero)
                    values[0] = maxValue - values[0];
                values[1] = AtDepth(c.G, wide, bits);
                values[2] = AtDepth(c.B, wide, bits);
                // Must follow the colour values: for a grey image `colours` is 1, so alpha
                // replaces the green just stored there; for RGB it goes to values[3].
                values[colours] = AlphaAt(static_cast<int>(x), static_cast<int>(y), maxValue);
            }
            for (int s = 0; s < step; ++s) {
                const std::uint32_t value = values[plane < 0 ? s : plane];
                if (bits == 16) {
                    // Copied in the machine's own order; libtiff swaps the bytes when the file's
                    // order differs.
                    const std::uint16_t v = static_cast<std::uint16_t>(value);
                    std::memcpy(&row[2 * (static_cast<std::size_t>(i) * step + s)], &v, 2);
                } else {
                    PackSample(row, static_cast<std::size_t>(i) * step + s, value, bits);
                }
            }
        }
    };
    bool written = true;
    const int planes = options.Planes ? samples : 1;
    std::vector<unsigned char> row;
    // Each plane is finished, rows or tiles in order, before the next begins. Interleaved data
    // makes a single pass with -1 as its plane. The first failed write ends all the loops.
    for (int p = 0; p < planes && written; ++p) {
        const int plane = options.Planes ? p : -1;
        if (options.Tiled) {
            std::vector<unsigned char> tile;
            for (std::uint32_t ty = 0; ty < height && written; ty += Tile)
                for (std::uint32_t tx = 0; tx < width && written; tx += Tile) {
                    // Gathers 16 rows of 16 pixels, padding included: 512 bytes for 16-bit grey.
                    tile.clear();
                    for (std::uint32_t r = 0; r < Tile; ++r) {
                        samplesOf(ty + r, tx, Tile, plane, row);
                        tile.insert(tile.end(), row.begin(), row.end());
                    }
                    written = TIFFWriteTile(tiff, tile.data(), tx, ty, 0,
                                            static_cast<std::uint16_t>(p)) >= 0;
                }
        } else {
            for (std::uint32_t y = 0; y < height && written; ++y) {
                samplesOf(y, 0, width, plane, row);
                written =
                    TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(p)) >= 0;
            }
        }
    }
    // Needed after a failed write too, as it releases the handle; it also writes the directory
    // holding the tags set above.
    TIFFClose(tiff);
    return written;
}

bool WriteWebp(const QString &path, const QImage &image, const TWebpOptions &options) {
    if (Wide(image))
        return false;
    WebPConfig config;
    WebPPicture picture;
    // Both fill in the defaults and fail if the library's interface does not match the header, so
    // the settings have to come after them.
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return false;
    config.lossless = options.Lossless ? 1 : 0;
    config.quality = static_cast<float>(options.Quality);
    // Keeps the colour of fully transparent pixels as given, where the encoder might otherwise
    // change it to compress better.
    config.exact = 1;
    // Has the import keep the pixels as ARGB; otherwise it would turn them into YUV at once and
    // lose colour even for a lossless file.
    picture.use_argb = 1;
    picture.width = image.width();
    picture.height = image.height();
    std::vector<unsigned char> rgba;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const TChannels c = ChannelsAt(image, x, y);
            // Alpha runs from 128 to 255, so no pixel is fully transparent: pixel (4, 0) gets 128
            // + 148 % 128 = 148.
            rgba.insert(
                rgba.end(),
                {static_cast<unsigned char>(c.R), static_cast<unsigned char>(c.G),
                 static_cast<unsigned char>(c.B),
                 static_cast<unsigned char>(options.Alpha ? 128 + AlphaAt(x, y, 127) : 255)});
        }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    // The stride is in bytes, 96 for 24 pixels. The encoder runs only if the import worked, and
    // hands its output to `writer` through custom_ptr.
    const bool encoded = WebPPictureImportRGBA(&picture, rgba.data(), 4 * image.width()) &&
                         WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    const bool written =
        encoded && WriteBytes(path, QByteArray(reinterpret_cast<const char *>(writer.mem),
                                               static_cast<qsizetype>(writer.size)));
    // Only now, as WriteBytes above still needed the encoded bytes; it runs after a failure as
    // well.
    WebPMemoryWriterClear(&writer);
    return written;
}

// `magic` is the digit after P: '1' to '3' write the samples as text, '4' to '6' as bytes. For the
// bitmaps '1' and '4' `max` is not used.
QByteArray PnmBytes(const QImage &image, char magic, int max) {
    const bool plain = magic <= '3';
    const bool bits = magic == '1' || magic == '4';
    const bool colour = magic == '3' || magic == '6';
    const bool wide = Wide(image);
    QByteArray bytes = QByteArray("P") + magic + "\n# written by the tests\n" +
                       QByteArray::number(image.width()) + " " + QByteArray::number(image.height());
    // Bitmaps have no line for the largest value; a number here would be read as pixels.
    if (!bits)
        bytes += "\n" + QByteArray::number(max);
    bytes += "\n";
    const std::uint32_t top = wide ? 65535 : 255;
    // Each channel scaled from the image's range to 0..max, to the nearest.
    const auto sample = [&](std::uint32_t value) {
        // Adding half of `top` before dividing rounds to the nearest: a byte of 200 with max 1000
        // gives (200000 + 127) / 255 = 784.
        return static_cast<std::uint32_t>((std::uint64_t{value} * max + top / 2) / top);
    };
    for (int y = 0; y < image.height(); ++y) {
        // Fresh for each row, since a raw bitmap starts each row on a new byte: 20 pixels take 3
        // bytes, the last 4 bits left zero.
        std::vector<unsigned char> packed((image.width() + 7) / 8, 0);
        for (int x = 0; x < image.width(); ++x) {
            const TChannels c = ChannelsAt(image, x, y);
            if (bits) {
                // In a bitmap 1 means black, the reverse of a 1-bit grey PNG. Red below half the
                // range counts as black: under 128 for bytes, under 32768 for a wide image.
                const bool black = c.R < (top + 1) / 2;
                if (plain)
                    bytes += black ? "1" : "0";
                else if (black)
                    packed[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                continue;
            }
            const std::uint32_t values[3] = {sample(c.R), sample(c.G), sample(c.B)};
            for (int i = 0; i < (colour ? 3 : 1); ++i) {
                if (plain) {
                    bytes += QByteArray::number(values[i]) + " ";
                } else if (max > 255) {
                    // Above 255 each raw sample takes two bytes, high one first: 1000 is written
                    // as 3 and 232.
                    bytes += static_cast<char>(values[i] >> 8);
                    bytes += static_cast<char>(values[i] & 0xFF);
                } else {
                    bytes += static_cast<char>(values[i]);
                }
            }
        }
        // The packed bits can be added only once the row is complete; the other raw kinds have
        // added their bytes pixel by pixel.
        if (bits && !plain)
            bytes += QByteArray(reinterpret_cast<const char *>(packed.data()),
                                static_cast<qsizetype>(packed.size()));
        if (plain)
            bytes += "\n";
    }
    return bytes;
}

} // namespace dizerivuz
