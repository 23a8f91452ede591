// Writes the small pictures of tests/pictures, one of each kind and variant the load reads
// besides BMP, into the folder named: the seeds of the fuzzer and the pictures the memcheck
// stage loads. scripts/make-test-pictures runs it.

#include "PictureWriters.h"

#include <QDir>
#include <QImage>

#include <cstdio>
#include <functional>
#include <random>

using namespace dizerivuz;

namespace {

// Builds a 24 by 17 picture from a seeded generator. `base` stays within 0..199, so red ends at
// 238 at most, green at 148, and blue is never below 27: nothing wraps at a byte. The height is no
// multiple of 8 or 16, so block and tile formats meet a partly filled last row.
QImage Picture(bool wide, bool grey, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(24, 17, wide ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // A slope with some grain, as a heightmap has.
            const int base = (x * 9 + y * 7) % 200;
            const int r = base + static_cast<int>(random() % 40);
            // A grey picture draws no random number here or for blue, so one seed gives different
            // red values in grey and in colour from the second pixel on.
            const int g = grey ? r : base / 2 + static_cast<int>(random() % 50);
            const int b = grey ? r : 255 - base - static_cast<int>(random() % 30);
            // Multiplying by 257 spreads a byte over 16 bits (255 would become 65535), and the
            // added 0..256 fills the low bits, so a reader that drops to 8 bits loses something.
            // The largest red is 238 * 257 + 256 = 61422, which still fits. In a grey picture only
            // red gets this grain; the grey writers read red alone.
            if (wide)
                reinterpret_cast<QRgba64 *>(image.scanLine(y))[x] = QRgba64::fromRgba64(
                    static_cast<quint16>(r * 257 + random() % 257),
                    static_cast<quint16>(grey ? r * 257 : g * 257 + random() % 257),
                    static_cast<quint16>(grey ? r * 257 : b * 257 + random() % 257), 0xFFFF);
            else
                image.setPixel(x, y, qRgb(r, g, b));
        }
    return image;
}

QImage FewColours(int count) {
    // Taken only for its size and format; the loop below sets each pixel again.
    QImage image = Picture(false, false, 1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Blocks three pixels wide and two high. `x / 3` reaches 7 and `y / 2` reaches 8, so
            // the sum runs from 0 to 15, and a count above 16 would add no further colours.
            const int i = (x / 3 + y / 2) % count;
            // Red alone tells the 16 indices apart. Green goes below zero from i = 11, where 255 -
            // 275 = -20, and qRgb keeps the low byte, 236.
            image.setPixel(x, y, qRgb(i * 40 % 256, 255 - i * 25, i * 70 % 256));
        }
    return image;
}

// Diagonal stripes, two black pixels then three white. With only 0 and 255 present, cutting to one
// bit by a shift loses nothing.
QImage BlackAndWhite() {
    QImage image = Picture(false, true, 2);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x + y) % 5 < 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_pictures FOLDER\n");
        return 2;
    }
    // The folder must exist already, as nothing here creates it; files of the same names in it are
    // overwritten.
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QImage colour = Picture(false, false, 3), grey = Picture(false, true, 4),
                 wide = Picture(true, false, 5), wideGrey = Picture(true, true, 6);
    TTiffOptions lzw;
    lzw.Compression = TTiffCompression::Lzw;
    lzw.Predictor = true;
    // A 24 by 17 picture needs two by two tiles of 16, so the right and bottom ones are partly
    // padding.
    TTiffOptions tiles;
    tiles.Kind = TColorKind::Grey;
    tiles.Bits = 16;
    tiles.Compression = TTiffCompression::Deflate;
    tiles.Tiled = true;
    // Used with 16 colours, which fill a 4-bit palette to its last entry.
    TTiffOptions palette;
    palette.Kind = TColorKind::Palette;
    palette.Bits = 4;
    palette.Compression = TTiffCompression::PackBits;
    TTiffOptions planes;
    planes.Kind = TColorKind::RgbAlpha;
    planes.Bits = 16;
    planes.Planes = true;
    planes.BigEndian = true;
    TTiffOptions bilevel;
    bilevel.Kind = TColorKind::Grey;
    bilevel.Bits = 1;
    bilevel.WhiteIsZero = true;
    TJpegOptions progressive;
    progressive.Progressive = true;
    // A grey JPEG has blocks of 8 lines, so 17 lines make three block rows, with a restart marker
    // between them.
    TJpegOptions greyJpeg;
    greyJpeg.Grey = true;
    greyJpeg.RestartRows = 1;
    TWebpOptions lossy;
    lossy.Lossless = false;
    TWebpOptions alpha;
    alpha.Alpha = true;
    // The lambdas hold the pictures and options by reference, which works because they are called
    // before main returns.
    const struct {
        const char *Name;
        std::function<bool(const QString &)> Write;
    } pictures[] = {
        {"grey-1.png",
         [&](auto p) {
             return WritePng(p, BlackAndWhite(), {TColorKind::Grey, 1, false});
         }},
        {"grey-16.png",
         [&](auto p) {
             return WritePng(p, wideGrey, {TColorKind::Grey, 16, false});
         }},
        {"rgb-8.png",
         [&](auto p) {
             return WritePng(p, colour, {TColorKind::Rgb, 8, false});
         }},
        {"rgba-16.png",
         [&](auto p) {
             return WritePng(p, wide, {TColorKind::RgbAlpha, 16, false});
         }},
        {"palette-4-transparent.png",
         [&](auto p) {
             // Eleven colours need 4 bits and leave five of the 16 possible entries out of the
             // palette, so the file's palette is shorter than its depth allows.
             return WritePng(p, FewColours(11), {TColorKind::PaletteAlpha, 4, false});
         }},
        {"interlaced.png",
         [&](auto p) {
             // A colour picture written as grey gives its red channel.
             return WritePng(p, colour, {TColorKind::GreyAlpha, 8, true});
         }},
        {"baseline.jpg", [&](auto p) { return WriteJpeg(p, colour); }},
        {"progressive.jpg", [&](auto p) { return WriteJpeg(p, colour, progressive); }},
        {"grey-restarts.jpg", [&](auto p) { return WriteJpeg(p, grey, greyJpeg); }},
        {"rgb-lzw-predictor.tif", [&](auto p) { return WriteTiff(p, colour, lzw); }},
        {"grey-16-tiles-deflate.tif", [&](auto p) { return WriteTiff(p, wideGrey, tiles); }},
        {"palette-4-packbits.tif", [&](auto p) { return WriteTiff(p, FewColours(16), palette); }},
        {"rgba-16-planes-big-endian.tif", [&](auto p) { return WriteTiff(p, wide, planes); }},
        {"bilevel-white-is-zero.tif",
         [&](auto p) { return WriteTiff(p, BlackAndWhite(), bilevel); }},
        {"lossless-alpha.webp", [&](auto p) { return WriteWebp(p, colour, alpha); }},
        {"lossy.webp", [&](auto p) { return WriteWebp(p, colour, lossy); }},
        {"plain.pbm", [&](auto p) { return WriteBytes(p, PnmBytes(BlackAndWhite(), '1')); }},
        {"raw.pbm", [&](auto p) { return WriteBytes(p, PnmBytes(BlackAndWhite(), '4')); }},
        {"grey-16.pgm", [&](auto p) { return WriteBytes(p, PnmBytes(wideGrey, '5', 65535)); }},
        {"plain.ppm", [&](auto p) { return WriteBytes(p, PnmBytes(colour, '3', 255)); }},
        {"raw-1000.ppm", [&](auto p) { return WriteBytes(p, PnmBytes(wide, '6', 1000)); }},
    };
    // A failed picture does not stop the rest: each one is tried and named on stderr if it fails,
    // and the exit code is 1 if there was one failure or more.
    int failed = 0;
    for (const auto &picture : pictures)
        if (!picture.Write(folder.filePath(QString::fromLatin1(picture.Name)))) {
            std::fprintf(stderr, "make_test_pictures: cannot write %s\n", picture.Name);
            ++failed;
        }
    return failed ? 1 : 0;
}
