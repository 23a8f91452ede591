/*
 * Builds a table of unreadable pictures and pairs each one with the texts a test compares against
 * the loader's answer. Small bitmaps come from TBmp with chosen header fields or from literal
 * bytes. Other formats are encoded whole from one shared image and then shortened or patched.
 * Entries from the suite are only paths joined to the given folder, and nothing here checks that
 * they exist. The written files live in the caller's TFolder, whose temporary directory is removed
 * on destruction, so it must outlive each use of the returned paths.
 */
#pragma once

// Files a load must refuse, each with the reason both programs print for it on standard error
// and the one the viewer's box gives under its message.

#include "BmpFixtures.h"
#include "PictureWriters.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace fixtures {

// What and Path are filled for each entry. An empty Path means the fixture could not be written.
// What is a bare pointer, so it must point at a string literal or something else that outlives the
// list.
struct TBrokenFile {
    const char *What;
    QString Path;
    // A prefix, so an entry can stop before a number that depends on the encoder, as in "it ends
    // at byte ".
    std::string Reason;  // what the printed reason begins with, after "name: "
    std::string Details; // the box's reason in Russian, whole
};

inline std::string CutShortDetails(const std::string &kind) {
    return "Файл " + kind + " обрезан: в нём нет части данных изображения.";
}

// The pixels of the broken pictures of other kinds.
inline QImage BrokenPixels() {
    // Red reaches 39 * 6 = 234 and green 29 * 8 = 232, so neither wraps; blue is x * y, up to
    // 1131, and needs the modulo to stay within a byte.
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
    return image;
}

// A picture of another kind, written whole and then cut to its first `keep` bytes.
inline QString CutPicture(const TFolder &folder, const QString &name, qint64 keep,
                          const std::function<bool(const QString &, const QImage &)> &write) {
    const QString path = folder.Path(name);
    // The write must succeed before the file is opened again below; a failure gives an empty path.
    if (!write(path, BrokenPixels()))
        return {};
    QFile file(path);
    // A negative keep counts from the end: -20 on a file of 500 bytes leaves 480. ReadWrite
    // matters because WriteOnly alone would empty the file on opening. A keep beyond the file's
    // size would lengthen the file instead of cutting it, so positive values have to stay below
    // what the encoder writes.
    if (!file.open(QIODevice::ReadWrite) || !file.resize(keep < 0 ? file.size() + keep : keep))
        return {};
    return path;
}

// A picture of width x height that claims run-length compression with a stream of six bytes
// (one pixel, end of line, end of bitmap): 64 bytes in all.
inline TBytes TinyRunLengthClaim(std::int32_t width, std::int32_t height) {
    TBmp bmp;
    // Method 1 is run lengths of 8-bit palette indices, hence the 8 bits and the palette of one
    // colour below.
    bmp.Width = width, bmp.Height = height, bmp.Bits = 8, bmp.Compression = 1;
    bmp.ColorsUsed = 1;
    bmp.Palette = {10, 20, 30, 0};
    bmp.Pixels = {1, 0, 0, 0, 0, 1};
    return bmp.Bytes();
}

// Written into folder: crafted files, and those of the shared suite's broken set (in suite)
// whose reason is known.
inline std::vector<TBrokenFile> BrokenFiles(const TFolder &folder, const QString &suite) {
    std::vector<TBrokenFile> files;
    TBytes cut = Rgb24({{0x102030, 0x405060}, {0x708090, 0xA0B0C0}}).Bytes();
    // The whole file is 54 header bytes and two rows of 6 bytes padded to 8, 70 in all, so 65
    // remain. The expected text says 68 because the last row's two padding bytes are not counted
    // as needed: 54 + 8 + 6.
    cut.resize(cut.size() - 5);
    const char *damaged = "Файл BMP повреждён: его данные не соответствуют формату.";
    const char *unsupported = "Файл BMP записан в варианте формата, который программа не читает.";
    files.push_back({"cut short", folder.Write("cut.bmp", cut),
                     "the pixel data is cut short: the file ends at byte 65 of the 68",
                     CutShortDetails("BMP")});
    // The content is a GIF signature and a 1 x 1 size under a .bmp name; the expected reason
    // follows the bytes, not the extension.
    files.push_back(
        {"a GIF renamed",
         folder.Write("renamed.bmp", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}),
         "not a picture this program reads: it is a GIF picture",
         "Это изображение GIF, а программа читает только BMP, PNG, JPEG, TIFF, WebP, "
         "PBM, PGM и PPM."});
    files.push_back({"text", folder.Write("notes.png", {'n', 'o', 't', 'e', 's', '\n'}),
                     "not a picture this program reads (no signature of BMP, PNG, JPEG, TIFF, "
                     "WebP, PBM, PGM or PPM)",
                     "Это не изображение или изображение в формате, который программа не читает. "
                     "Читаются BMP, PNG, JPEG, TIFF, WebP, PBM, PGM и PPM."});
    files.push_back({"empty", folder.Write("empty.bmp", {}), "the file is empty", "Файл пуст."});
    const QString folderName = folder.Path("folder.bmp");
    QDir().mkpath(folderName);
    files.push_back({"a folder", folderName, "it is a folder", "Это папка, а не файл."});
    // The claim is 36 million pixels, while a two-byte run covers at most 255.
    files.push_back({"6000 x 6000 in 64 bytes",
                     folder.Write("claim.bmp", TinyRunLengthClaim(6000, 6000)),
                     "the run-length picture claims 6000 x 6000 pixels, but its 6 bytes", damaged});
    // The same method means a JPEG inside a Windows bitmap (which gives no bits of its own) and
    // run lengths of 24-bit pixels in an OS/2 one; OS/2's method 3 is Huffman 1D on one bit.
    const struct {
        const char *What;
        std::uint32_t InfoSize;
        // With a 40-byte header and method 4, the depth alone separates the two expected reasons:
        // 0 bits for JPEG, 24 for OS/2 run lengths.
        std::uint16_t Bits;
        std::uint32_t Compression;
        const char *Reason;
    } compressions[] = {
        {"JPEG inside", 40, 0, 4, "unsupported bitmap compression (method 4: JPEG)"},
        {"PNG inside", 124, 0, 5, "unsupported bitmap compression (method 5: PNG)"},
        {"OS/2 run lengths of 24 bits", 64, 24, 4,
         "unsupported bitmap compression (method 4: OS/2 run-length 24-bit)"},
        {"OS/2 run lengths of 24 bits, 40-byte header", 40, 24, 4,
         "unsupported bitmap compression (method 4: OS/2 run-length 24-bit)"},
        {"OS/2 Huffman 1D", 64, 1, 3, "unsupported bitmap compression (method 3: OS/2 Huffman 1D)"},
        {"OS/2 Huffman 1D, 40-byte header", 40, 1, 3,
         "unsupported bitmap compression (method 3: OS/2 Huffman 1D)"},
    };
    for (const auto &c : compressions) {
        // The one pixel stays plain 24-bit data whatever the header then claims, so the expected
        // refusal concerns the header's method and not the stream.
        TBmp bmp = Rgb24({{0x102030}});
        bmp.InfoSize = c.InfoSize, bmp.Bits = c.Bits, bmp.Compression = c.Compression;
        // The list grows by one on each pass, so its size gives each file a name of its own,
        // starting at compression-6.bmp.
        const QString name = QStringLiteral("compression-%1.bmp").arg(files.size());
        files.push_back({c.What, folder.Write(name, bmp.Bytes()), c.Reason, unsupported});
    }
    using dizerivuz::TJpegOptions;
    using dizerivuz::TTiffCompression;
    using dizerivuz::TTiffOptions;
    using dizerivuz::TWebpOptions;
    // A PNG's closing IEND chunk takes 12 bytes, so cutting 20 also damages the chunk before it.
    files.push_back({"a PNG cut short",
                     CutPicture(folder, "cut.png", -20,
                                [](const QString &path, const QImage &image) {
                                    return dizerivuz::WritePng(path, image);
                                }),
                     "the file is cut short: it ends at byte ", CutShortDetails("PNG")});
    // A positive keep fixes the final size, which is why this reason can name byte 400 exactly.
    files.push_back({"a progressive JPEG cut short",
                     CutPicture(folder, "cut.jpg", 400,
                                [](const QString &path, const QImage &image) {
                                    TJpegOptions options;
                                    options.Progressive = true;
                                    return dizerivuz::WriteJpeg(path, image, options);
                                }),
                     "the file is cut short: it ends at byte 400, before the picture does",
                     CutShortDetails("JPEG")});
    files.push_back({"a TIFF cut short",
                     CutPicture(folder, "cut.tif", -30,
                                [](const QString &path, const QImage &image) {
                                    TTiffOptions options;
                                    options.Compression = TTiffCompression::Lzw;
                                    return dizerivuz::WriteTiff(path, image, options);
                                }),
                     "the file is cut short: it ends at byte ", CutShortDetails("TIFF")});
    // The file whole, but its one LZW strip said to end half way: libtiff's reason, its
    // module named once.
    files.push_back({"a TIFF whose strip stops half way",
                     [&] {
                         TTiffOptions options;
                         options.Compression = TTiffCompression::Lzw;
                         // More than the picture's 30 rows, so all of them fall into one strip and
                         // its byte count fits inside the directory entry.
                         options.RowsPerStrip = 1000;
                         const QString path = folder.Path("half strip.tif");
                         QFile file(path);
                         if (!dizerivuz::WriteTiff(path, BrokenPixels(), options) ||
                             !file.open(QIODevice::ReadWrite))
                             return QString();
                         QByteArray bytes = file.readAll();
                         // Reads a little-endian number by starting at its highest byte. The cast
                         // to unsigned char keeps bytes of 0x80 and above from being sign-extended
                         // into the result.
                         const auto word = [&](qsizetype at, int size) {
                             std::uint32_t value = 0;
                             for (int i = size - 1; i >= 0; --i)
                                 value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
                             return value;
                         };
                         // Offset 4 of a TIFF header holds the position of the first directory: a
                         // two-byte entry count, then entries of 12 bytes with the tag at 0, the
                         // type at 2 and the value at 8.
                         const std::uint32_t directory = word(4, 4);
                         for (std::uint32_t i = 0; i < word(directory, 2); ++i) {
                             const qsizetype entry = directory + 2 + 12 * i;
                             // A SHORT or a LONG, held in the entry itself for one strip.
                             const int size = word(entry + 2, 2) == 3 ? 2 : 4;
                             const std::uint32_t half = word(entry + 8, size) / 2;
                             // Tag 279 is StripByteCounts. Its halved value goes back low byte
                             // first: 1000 becomes 500, stored as F4 01. The other entries stay as
                             // they were.
                             if (word(entry, 2) == 279)
                                 for (int b = 0; b < size; ++b)
                                     bytes[entry + 8 + b] = static_cast<char>(half >> (8 * b));
                         }
                         // Reading everything left the position at the end, where the write would
                         // append a second copy. The length is unchanged, so writing from the
                         // start replaces the whole file.
                         file.seek(0);
                         file.write(bytes);
                         return path;
                     }(),
                     "the picture's data are damaged (libtiff: LZWDecode: Strip 0 ",
                     "Файл TIFF повреждён: его данные не соответствуют формату."});
    files.push_back({"a WebP cut short",
                     CutPicture(folder, "cut.webp", -10,
                                [](const QString &path, const QImage &image) {
                                    return dizerivuz::WriteWebp(path, image, TWebpOptions{});
                                }),
                     "the file is cut short: it ends at byte ", CutShortDetails("WebP")});
    // The samples alone take 40 * 30 * 3 = 3600 bytes, so the cut at 1000 falls among them, past
    // the short text header.
    files.push_back({"a PPM cut short",
                     CutPicture(folder, "cut.ppm", 1000,
                                [](const QString &path, const QImage &image) {
                                    return dizerivuz::WriteBytes(path,
                                                                 dizerivuz::PnmBytes(image, '6'));
                                }),
                     "the pixel data is cut short: the file ends at byte 1000 of the ",
                     CutShortDetails("PPM")});
    // Two samples with a maximum of 100: 50 is within it and 200 is not, so only the second can
    // cause the refusal.
    files.push_back({"a PGM sample above its maximum",
                     folder.Write("over.pgm", {'P', '5', ' ', '2', ' ', '1', ' ', '1', '0', '0',
                                               '\n', 50, 200}),
                     "a sample of 200 is above the maximum 100",
                     "Файл PGM повреждён: его данные не соответствуют формату."});
    files.push_back({"a PAM", folder.Write("picture.pam", {'P', '7', '\n'}),
                     "a PAM picture (P7), which this program does not read",
                     "Файл PNM записан в варианте формата, который программа не читает."});
    const struct {
        const char *Name, *Reason;
        // Owns its text, because CutShortDetails returns a temporary that a plain pointer would
        // outlive.
        std::string Details;
    } suiteFiles[] = {
        {"badbitcount.bmp", "unsupported number of bits per pixel", unsupported},
        {"badheadersize.bmp", "unknown bitmap header size (66 bytes)", unsupported},
        {"badplanes.bmp", "the bitmap has more than one colour plane", damaged},
        {"shortfile.bmp", "the pixel data is cut short: the file ends at byte 273 of the 1086",
         CutShortDetails("BMP")},
        {"rletopdown.bmp", "a compressed bitmap cannot be stored top-down", damaged},
    };
    // The array ends with this function, but file.Name points at a literal, so the copy kept in
    // What stays valid.
    for (const auto &file : suiteFiles)
        files.push_back({file.Name, suite + "/b/" + file.Name, file.Reason, file.Details});
    return files;
}

} // namespace fixtures
