// The kinds of picture besides BMP: each variant gives the record of the same pixels as a 24-bit
// bitmap, 16-bit channels keep their precision by the rule, and a file cut short anywhere or a
// header that lies is refused without a partial picture.

#include "BmpFixtures.h"
#include "Loader.h"
#include "PictureWriters.h"
#include "RecordChecks.h"
#include "TestPictures.h"

#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace dizerivuz;

namespace {

// Odd sizes, so that tiles, bytes of packed pixels and interlace passes end part way.
constexpr int Width = 37;
// At one bit a pixel, a row of 37 takes five bytes and leaves three spare bits in the last, so a
// reader that counts only whole bytes shows up.
constexpr int Height = 23;

// A fixed seed gives the same pixels in every run, so a failing case can be repeated. The top byte
// is forced to 0xFF because Format_RGB32 expects opaque pixels.
QImage Colours(unsigned seed, int width = Width, int height = Height) {
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random() | 0xFF000000u);
    return image;
}

// Grey levels that a depth of `bits` holds exactly: multiples of 255 / (2^bits - 1).
QImage Greys(int bits, unsigned seed) {
    std::mt19937 random(seed);
    // For 2 bits this is 3, and the step below is 255 / 3 = 85, giving 0, 85, 170 and 255. The
    // step is exact for 1, 2, 4 and 8 bits. For 3 bits 255 / 7 would be cut to 36 and the top
    // level would be 252, not white.
    const int levels = (1 << bits) - 1;
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const int v = static_cast<int>(random() % (levels + 1)) * (255 / levels);
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

// At most `count` different colours come out. `count` must be above zero, since it is the divisor
// when a colour is picked, and no greater than the entries of the palette depth it is written
// with, such as 16 for 4 bits.
QImage FewColours(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<QRgb> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(random() | 0xFF000000u);
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, palette[random() % palette.size()]);
    return image;
}

// 16 bits a channel, every bit of them used.
QImage WideColours(unsigned seed, bool grey) {
    std::mt19937 random(seed);
    QImage image(Width, Height, QImage::Format_RGBX64);
    for (int y = 0; y < Height; ++y) {
        // Pixels are written straight into the 64-bit row, because QImage::setPixel takes a QRgb
        // of 8 bits a channel and would lose the low half of the precision under test.
        auto *line = reinterpret_cast<QRgba64 *>(image.scanLine(y));
        for (int x = 0; x < Width; ++x) {
            // Red is drawn by itself so that the grey branch can use the one value for all three
            // channels. Three separate draws would not be grey.
            const auto r = static_cast<quint16>(random());
            line[x] = grey ? QRgba64::fromRgba64(r, r, r, 0xFFFF)
                           : QRgba64::fromRgba64(r, static_cast<quint16>(random()),
                                                 static_cast<quint16>(random()), 0xFFFF);
        }
    }
    return image;
}

using TWrite = std::function<bool(const QString &, const QImage &)>;

// The returned writer runs later, from the test loops, when these parameters are gone, so it
// captures them by value. A capture by reference would dangle.
TWrite Png(TColorKind kind, int bits, bool interlaced = false) {
    return [=](const QString &path, const QImage &image) {
        return WritePng(path, image, {kind, bits, interlaced});
    };
}

TWrite Jpeg(TJpegOptions options) {
    return
        [=](const QString &path, const QImage &image) { return WriteJpeg(path, image, options); };
}

// The writer holds its own copy of the options. EightBitCases relies on this when it goes on
// changing one variable after handing it to earlier cases.
TWrite Tiff(TTiffOptions options) {
    return
        [=](const QString &path, const QImage &image) { return WriteTiff(path, image, options); };
}

// Only these two options are chosen here; the others keep the defaults of TWebpOptions.
TWrite Webp(bool lossless, bool alpha) {
    return [=](const QString &path, const QImage &image) {
        TWebpOptions options;
        options.Lossless = lossless;
        options.Alpha = alpha;
        return WriteWebp(path, image, options);
    };
}

// `magic` is the digit after the P in the file's first two bytes: 1 to 3 are the plain kinds, with
// numbers as text, and 4 to 6 the raw ones. A `max` over 255 makes a raw sample take two bytes
// instead of one.
TWrite Pnm(char magic, int max = 255) {
    return [=](const QString &path, const QImage &image) {
        return WriteBytes(path, PnmBytes(image, magic, max));
    };
}

// Options not named here stay at their defaults. Callers that want tiles, planes, a predictor or
// another byte order set them on the result before passing it to Tiff.
TTiffOptions TiffOf(TColorKind kind, int bits,
                    TTiffCompression compression = TTiffCompression::None) {
    TTiffOptions options;
    options.Kind = kind;
    options.Bits = bits;
    options.Compression = compression;
    return options;
}

// Source is what Write stores and, for lossless kinds, also the expected result. Name goes into
// both the file name and the failure messages, so it must be usable as part of a path.
struct TCase {
    std::string Name;
    QImage Source;
    TWrite Write;
    // Lossy kinds are compared with what another decoder (Qt's) makes of the same file.
    bool Lossy = false;
};

// Each source is made to fit the depth it is written with, grey levels by Greys and palette sizes
// by FewColours. Otherwise the writer would have to round, and the comparison with the unrounded
// source would fail for a correct loader.
std::vector<TCase> EightBitCases() {
    using K = TColorKind;
    using C = TTiffCompression;
    // The cases with alpha are compared with the same opaque source as the others, so an alpha
    // channel must not change the colours that reach the record.
    std::vector<TCase> cases = {
        {"PNG grey 1", Greys(1, 1), Png(K::Grey, 1)},
        {"PNG grey 2", Greys(2, 2), Png(K::Grey, 2)},
        {"PNG grey 4", Greys(4, 3), Png(K::Grey, 4)},
        {"PNG grey 8", Greys(8, 4), Png(K::Grey, 8)},
        {"PNG grey and alpha", Greys(8, 5), Png(K::GreyAlpha, 8)},
        {"PNG RGB", Colours(6), Png(K::Rgb, 8)},
        {"PNG RGBA", Colours(7), Png(K::RgbAlpha, 8)},
        {"PNG palette 1", FewColours(2, 8), Png(K::Palette, 1)},
        {"PNG palette 2", FewColours(4, 9), Png(K::Palette, 2)},
        {"PNG palette 4", FewColours(16, 10), Png(K::Palette, 4)},
        {"PNG palette 8", FewColours(200, 11), Png(K::Palette, 8)},
        {"PNG palette with transparency", FewColours(50, 12), Png(K::PaletteAlpha, 8)},
        {"PNG interlaced RGB", Colours(13), Png(K::Rgb, 8, true)},
        {"PNG interlaced grey 2", Greys(2, 14), Png(K::Grey, 2, true)},
        {"PNG interlaced palette 4", FewColours(9, 15), Png(K::Palette, 4, true)},
        {"JPEG baseline", Colours(16), Jpeg({}), true},
        {"JPEG baseline 4:4:4", Colours(17), Jpeg({false, false, false, 95, 0}), true},
        {"JPEG progressive", Colours(18), Jpeg({true, false, true, 90, 0}), true},
        {"JPEG grey", Greys(8, 19), Jpeg({false, true, true, 90, 0}), true},
        {"JPEG progressive grey", Greys(8, 20), Jpeg({true, true, true, 80, 0}), true},
        {"JPEG with restart markers", Colours(21), Jpeg({false, false, true, 90, 1}), true},
        {"TIFF RGB", Colours(22), Tiff(TiffOf(K::Rgb, 8))},
        {"TIFF RGB LZW", Colours(23), Tiff(TiffOf(K::Rgb, 8, C::Lzw))},
        {"TIFF RGB Deflate", Colours(24), Tiff(TiffOf(K::Rgb, 8, C::Deflate))},
        {"TIFF RGB PackBits", Colours(25), Tiff(TiffOf(K::Rgb, 8, C::PackBits))},
        {"TIFF RGBA", Colours(26), Tiff(TiffOf(K::RgbAlpha, 8, C::Lzw))},
        {"TIFF grey 1", Greys(1, 27), Tiff(TiffOf(K::Grey, 1, C::PackBits))},
        {"TIFF grey 4", Greys(4, 28), Tiff(TiffOf(K::Grey, 4))},
        {"TIFF grey 8", Greys(8, 29), Tiff(TiffOf(K::Grey, 8, C::Deflate))},
        {"TIFF grey and alpha", Greys(8, 30), Tiff(TiffOf(K::GreyAlpha, 8))},
        {"TIFF palette 4", FewColours(16, 31), Tiff(TiffOf(K::Palette, 4, C::Lzw))},
        {"TIFF palette 8", FewColours(100, 32), Tiff(TiffOf(K::Palette, 8))},
        {"WebP lossless", Colours(33), Webp(true, false)},
        {"WebP lossless with alpha", Colours(34), Webp(true, true)},
        {"WebP lossy", Colours(35), Webp(false, false), true},
        {"WebP lossy with alpha", Colours(36), Webp(false, true), true},
        {"PBM plain", Greys(1, 37), Pnm('1')},
        {"PBM raw", Greys(1, 38), Pnm('4')},
        {"PGM plain", Greys(8, 39), Pnm('2')},
        {"PGM raw", Greys(8, 40), Pnm('5')},
        {"PGM raw of 15 levels", Greys(4, 41), Pnm('5', 15)},
        {"PPM plain", Colours(42), Pnm('3')},
        {"PPM raw", Colours(43), Pnm('6')},
    };
    // One variable serves the cases from here on. Settings carry over until TiffOf assigns it
    // afresh, so the order of these lines decides what a case contains.
    TTiffOptions tiff = TiffOf(K::Rgb, 8, C::Lzw);
    tiff.Predictor = true;
    cases.push_back({"TIFF RGB LZW with a predictor", Colours(44), Tiff(tiff)});
    tiff = TiffOf(K::Rgb, 8, C::Deflate);
    tiff.Tiled = true;
    cases.push_back({"TIFF RGB in tiles", Colours(45), Tiff(tiff)});
    // Tiled and Deflate are still set from the case before, so this one stores tiles separately
    // for each channel.
    tiff.Planes = true;
    cases.push_back({"TIFF RGB in tiles and planes", Colours(46), Tiff(tiff)});
    tiff = TiffOf(K::RgbAlpha, 8);
    tiff.Planes = true;
    // One row a strip, with four channels in planes of their own, makes 4 * 23 = 92 strips. Mixing
    // up the strip numbers of the planes would swap channels or rows.
    tiff.RowsPerStrip = 1;
    cases.push_back({"TIFF RGBA in planes", Colours(47), Tiff(tiff)});
    tiff = TiffOf(K::Rgb, 8, C::PackBits);
    tiff.BigEndian = true;
    // More rows than the picture's 23, so a reader must stop at the picture's height and not trust
    // the strip to be full.
    tiff.RowsPerStrip = 100;
    cases.push_back({"TIFF big-endian in one strip", Colours(48), Tiff(tiff)});
    tiff = TiffOf(K::Grey, 8);
    tiff.WhiteIsZero = true;
    cases.push_back({"TIFF grey, white is zero", Greys(8, 49), Tiff(tiff)});
    // Kind and WhiteIsZero remain from the case above; only the depth changes, so the inversion is
    // tried on packed bits as well as on whole bytes.
    tiff.Bits = 1;
    cases.push_back({"TIFF bilevel, white is zero", Greys(1, 50), Tiff(tiff)});
    return cases;
}

// GoogleTest builds a new fixture for each test, so the folder and Bitmap are not shared between
// tests. Within a test Bitmap is reused from load to load, and a picture left over from one load
// must not affect the next.
class PictureFormatsTest : public ::testing::Test {
protected:
    // Loads through the load command, which must report nothing.
    THeightField Load(const QString &path, const std::string &what) {
        THeightField field;
        const auto failure = LoadPictureFile(path, Bitmap, field);
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and cannot
        // stand in a function that returns one. The message reads `failure` only when the check
        // fails, which is when it holds a value.
        EXPECT_FALSE(failure.has_value()) << what << ": " << failure->Reason.toStdString();
        return field;
    }

    // The record of the same pixels stored as a 24-bit bitmap.
    THeightField BitmapRecord(const QImage &pixels, const std::string &what) {
        // The file is overwritten by each call, so the record has to be read before the next call,
        // as it is here.
        const QString path = Folder.Path("reference.bmp");
        EXPECT_TRUE(WriteBitmap(path, pixels)) << what;
        // A local bitmap is used so that the fixture's Bitmap still holds the picture under test
        // after the reference is loaded.
        TBitmap bitmap;
        THeightField field;
        EXPECT_FALSE(LoadPictureFile(path, bitmap, field).has_value()) << what;
        return field;
    }

    fixtures::TFolder Folder;
    TBitmap Bitmap;
};

} // namespace

TEST_F(PictureFormatsTest, EightBitPicturesGiveTheRecordOfTheirBitmap) {
    for (const TCase &c : EightBitCases()) {
        // The name has no extension, so the kind of picture has to be told from the bytes of the
        // file.
        const QString path = Folder.Path(QString::fromStdString("picture " + c.Name));
        ASSERT_TRUE(c.Write(path, c.Source)) << c.Name;
        QImage pixels = c.Source;
        // Lossy coding changes the pixels, so the source cannot be the reference. Converting to
        // RGB32 drops the alpha of a WebP. A failed read gives a null image, which stays null
        // through the conversion and is caught by the check after it.
        if (c.Lossy) {
            pixels = QImageReader(path).read().convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(pixels.isNull()) << c.Name << ": Qt's reader (qt6-image-formats-plugins)";
        }
        const THeightField field = Load(path, c.Name);
        // Eight-bit pictures must arrive in the 32-bit format whatever their depth in the file,
        // even one bit. The 64-bit format is kept for 16-bit channels, as the next test checks.
        EXPECT_EQ(Bitmap.Image().format(), QImage::Format_RGB32) << c.Name;
        ExpectSameRecord(field, BitmapRecord(pixels, c.Name), c.Name);
    }
}

// 16 bits a channel are kept: the decoded picture holds every bit written, and the record
// follows the rule from them.
TEST_F(PictureFormatsTest, SixteenBitPicturesKeepTheirPrecision) {
    using K = TColorKind;
    using C = TTiffCompression;
    const QImage colours = WideColours(1, false), greys = WideColours(2, true);
    TTiffOptions tiled = TiffOf(K::Rgb, 16, C::Deflate);
    tiled.Tiled = true;
    TTiffOptions planes = TiffOf(K::RgbAlpha, 16, C::Lzw);
    // With planes, the predictor takes differences between neighbours of the same channel.
    // Stepping by four samples, as in interleaved RGBA, would decode wrong values.
    planes.Planes = true;
    planes.Predictor = true;
    TTiffOptions bigEndian = TiffOf(K::Rgb, 16);
    bigEndian.BigEndian = true;
    const struct {
        const char *Name;
        // These refer to the two images made above, which outlive the table. The writers, by
        // contrast, are held by value.
        const QImage &Source;
        TWrite Write;
    } cases[] = {
        {"PNG RGB", colours, Png(K::Rgb, 16)},
        {"PNG RGBA", colours, Png(K::RgbAlpha, 16)},
        {"PNG grey", greys, Png(K::Grey, 16)},
        {"PNG grey and alpha", greys, Png(K::GreyAlpha, 16)},
        {"PNG interlaced RGB", colours, Png(K::Rgb, 16, true)},
        {"TIFF RGB", colours, Tiff(TiffOf(K::Rgb, 16))},
        {"TIFF RGB LZW", colours, Tiff(TiffOf(K::Rgb, 16, C::Lzw))},
        {"TIFF RGB in tiles", colours, Tiff(tiled)},
        {"TIFF RGBA in planes", colours, Tiff(planes)},
        {"TIFF big-endian", colours, Tiff(bigEndian)},
        {"TIFF grey", greys, Tiff(TiffOf(K::Grey, 16, C::PackBits))},
        {"PGM raw", greys, Pnm('5', 65535)},
        {"PPM raw", colours, Pnm('6', 65535)},
        {"PPM plain", colours, Pnm('3', 65535)},
    };
    for (const auto &c : cases) {
        const QString path = Folder.Path(QStringLiteral("wide ") + QString::fromUtf8(c.Name));
        ASSERT_TRUE(c.Write(path, c.Source)) << c.Name;
        const THeightField field = Load(path, c.Name);
        // This stops the test at once, because in a 32-bit picture the low bytes would already be
        // lost and the checks below would only repeat that failure.
        ASSERT_EQ(Bitmap.Image().format(), QImage::Format_RGBX64) << c.Name;
        EXPECT_EQ(Bitmap.Image(), c.Source) << c.Name;
        // A 24-bit bitmap cannot serve as the reference here, as it would drop the low bytes.
        // PlainLoad works from the decoded picture instead, which the line above has compared with
        // the source.
        ExpectSameRecord(field, PlainLoad(Bitmap), c.Name);
    }

    // A maximum between 255 and 65535 is scaled to 16 bits, to the nearest.
    const QString path = Folder.Path(QStringLiteral("thousand.ppm"));
    // Three pixels in one row, nine numbers in the order red, green, blue: both ends of the range
    // and the middle.
    ASSERT_TRUE(WriteBytes(path, QByteArray("P3\n3 1\n1000\n0 1 2  499 500 501  998 999 1000\n")));
    Load(path, "a maximum of 1000");
    const auto *line = reinterpret_cast<const QRgba64 *>(Bitmap.Image().constScanLine(0));
    // The value is n * 65535 / 1000, rounded. 1 gives 65.535, so 66; 499 gives 32701.965, so
    // 32702; 500 gives 32767.5, and the half goes up to 32768; 999 gives 65469.465, so 65469.
    // Cutting off the fraction would fail at 1, 499, 500 and 998.
    const quint16 want[9] = {0, 66, 131, 32702, 32768, 32833, 65404, 65469, 65535};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(line[i].red(), want[3 * i]) << i;
        EXPECT_EQ(line[i].green(), want[3 * i + 1]) << i;
        EXPECT_EQ(line[i].blue(), want[3 * i + 2]) << i;
    }
}

// The height is (R + G + B) / 3 / 2570 in extended precision, in that order, and a colour
// channel over 65535: white is 25.5 as for bytes.
TEST_F(PictureFormatsTest, SixteenBitHeightsAndColoursFollowTheRule) {
    // White sums to 196605; divided by 3 that is 65535, and by 2570 it is 25.5. Red alone gives
    // 21845 / 2570 = 8.5. The last case sums to 40000 + 1234 + 7 = 41241. The others are small
    // sums whose quotients are not exact, so the rounding shows.
    const struct {
        quint16 R, G, B;
        Extended Height;
    } cases[] = {
        {65535, 65535, 65535, 25.5L},
        {0, 0, 0, 0},
        {65535, 0, 0, 8.5L},
        {1, 0, 0, static_cast<Extended>(1) / 3.0L / 2570.0L},
        {3, 0, 2, static_cast<Extended>(5) / 3.0L / 2570.0L},
        {3, 3, 1, static_cast<Extended>(7) / 3.0L / 2570.0L},
        {40000, 1234, 7, static_cast<Extended>(41241) / 3.0L / 2570.0L},
    };
    // The cases must tell the order of the divisions apart.
    EXPECT_FALSE(Same(static_cast<Extended>(5) / 3.0L / 2570.0L, 5.0L / 7710.0L));
    // The sum 5 rules out a single division by 7710, which is 3 * 2570, and the sum 7 rules out
    // dividing by 2570 first. If either pair rounded alike, the heights below could not show which
    // order was used.
    EXPECT_FALSE(Same(static_cast<Extended>(7) / 3.0L / 2570.0L, 7.0L / 2570.0L / 3.0L));
    // One row with a pixel for each case, so the column x in the record is also the index of the
    // case.
    QImage image(static_cast<int>(std::size(cases)), 1, QImage::Format_RGBX64);
    auto *line = reinterpret_cast<QRgba64 *>(image.scanLine(0));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        line[i] = QRgba64::fromRgba64(cases[i].R, cases[i].G, cases[i].B, 0xFFFF);
    const QString path = Folder.Path(QStringLiteral("rule.png"));
    ASSERT_TRUE(WritePng(path, image, {TColorKind::Rgb, 16, false}));
    const THeightField field = Load(path, "the rule");
    for (std::size_t x = 0; x < std::size(cases); ++x) {
        const auto &c = cases[x];
        // No tolerance is allowed: the orders of division told apart above differ only in
        // rounding. The record is indexed by column first, then row.
        EXPECT_TRUE(Same(field.Heights[x][0], c.Height))
            << x << ": " << Str(field.Heights[x][0]) << " vs " << Str(c.Height);
        const TVertexColor &got = field.Colors[x][0];
        // The expected colour is divided in double and then narrowed to float, so 40000 becomes
        // about 0.6104.
        EXPECT_TRUE(Same(got.R, static_cast<float>(c.R / 65535.0)) &&
                    Same(got.G, static_cast<float>(c.G / 65535.0)) &&
                    Same(got.B, static_cast<float>(c.B / 65535.0)))
            << x << ": " << got.R << " " << got.G << " " << got.B;
    }
}

// Cut anywhere, a picture is refused with its reason, and the relief loaded before stays.
TEST_F(PictureFormatsTest, PicturesCutShortAnywhereAreRefused) {
    using K = TColorKind;
    TTiffOptions tiled = TiffOf(K::Rgb, 8, TTiffCompression::Lzw);
    tiled.Tiled = true;
    // The 64 by 48 picture makes files long enough for the cuts to fall inside the pixel data and
    // not only in the headers.
    const QImage colours = Colours(60, 64, 48), wide = WideColours(61, false);
    const struct {
        const char *Name;
        const QImage &Source;
        TWrite Write;
    } cases[] = {
        {"PNG", colours, Png(K::Rgb, 8)},
        {"PNG interlaced of 16 bits", wide, Png(K::Rgb, 16, true)},
        {"JPEG baseline", colours, Jpeg({})},
        {"JPEG progressive", colours, Jpeg({true, false, true, 90, 0})},
        {"TIFF in strips", colours, Tiff(TiffOf(K::Rgb, 8, TTiffCompression::Deflate))},
        {"TIFF in tiles", colours, Tiff(tiled)},
        {"WebP lossless", colours, Webp(true, false)},
        {"WebP lossy", colours, Webp(false, true)},
        {"PPM", colours, Pnm('6')},
        {"PGM of 16 bits", wide, Pnm('5', 65535)},
        {"PPM plain", colours, Pnm('3')},
    };
    const QString first = Folder.Path(QStringLiteral("first.png"));
    ASSERT_TRUE(WritePng(first, Colours(62, 9, 7)));
    // Kept across all cases and cuts, since what must survive a refused load is this very object.
    THeightField field;
    for (const auto &c : cases) {
        const QString whole = Folder.Path(QStringLiteral("whole"));
        ASSERT_TRUE(c.Write(whole, c.Source)) << c.Name;
        QFile file(whole);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A refused load leaves Bitmap empty, so a good picture is loaded again before each case.
        // The first cut of the case then has to clear a picture that is really there.
        ASSERT_FALSE(LoadPictureFile(first, Bitmap, field)) << c.Name;
        const THeightField before = field;
        // A set drops cuts that coincide. The fixed ones fall in the signature and headers, and
        // the sixteenths spread over the rest: a file of 3200 bytes is cut at 200, 400 and so on
        // up to 3000.
        std::set<qsizetype> cuts{1, 2, 16, 40, 100};
        for (int part = 1; part < 16; ++part)
            cuts.insert(bytes.size() * part / 16);
        // Near the end too, but for the plain kind: its last number cut is still a number.
        if (c.Name != std::string("PPM plain"))
            for (qsizetype back = 1; back <= 3; ++back)
                cuts.insert(bytes.size() - back);
        for (const qsizetype cut : cuts) {
            // A fixed cut can reach past the end of a small file, and `left` would then return the
            // whole of it, which loads. A sixteenth of a tiny file can come to zero.
            if (cut <= 0 || cut >= bytes.size())
                continue;
            const std::string what = std::string(c.Name) + " cut to " + std::to_string(cut) +
                                     " of " + std::to_string(bytes.size()) + " bytes";
            const QString path = Folder.Path(QStringLiteral("cut"));
            ASSERT_TRUE(WriteBytes(path, bytes.left(cut)));
            const auto failure = LoadPictureFile(path, Bitmap, field);
            ASSERT_TRUE(failure.has_value()) << what;
            // Below 16 bytes too little may be left to tell what kind of picture it was, so a
            // refusal with any reason will do. From there on both the English reason and the
            // Russian details must say that the file is cut.
            if (cut >= 16) {
                EXPECT_TRUE(failure->Reason.contains(QStringLiteral("cut short")))
                    << what << ": " << failure->Reason.toStdString();
                EXPECT_TRUE(failure->Details.contains(QStringLiteral("обрезан")))
                    << what << ": " << failure->Details.toStdString();
            }
            // The two outputs behave differently on failure: the picture is emptied, so no
            // half-decoded rows can be seen, while the record keeps its former content.
            EXPECT_TRUE(Bitmap.Image().isNull()) << what;
            ExpectSameRecord(field, before, what);
        }
    }
}

// A header past the first read (here behind 120 KiB of metadata) is read all the same, by the
// load and by the look at a file's size that drops and previews take.
TEST_F(PictureFormatsTest, HeadersFarIntoTheFileAreFound) {
    const QImage colours = Colours(70);
    const QString plain = Folder.Path(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(WriteJpeg(plain, colours));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    QByteArray metadata;
    for (int segment = 0; segment < 2; ++segment) {
        // The length field of a JPEG segment has 16 bits, so one segment cannot hold 120 KiB and
        // two are used. The field is stored high byte first, 60000 as EA 60, and counts its own
        // two bytes, hence the `length - 2` bytes of filling.
        const int length = 60000;
        metadata += "\xFF\xEF";
        metadata += static_cast<char>(length >> 8);
        metadata += static_cast<char>(length & 0xFF);
        metadata += QByteArray(length - 2, 'm');
    }
    // Offset 2 is just behind the start-of-image marker, which must stay first. The segments carry
    // an application marker, which decoders skip.
    bytes.insert(2, metadata);
    const QString far = Folder.Path(QStringLiteral("far.jpg"));
    ASSERT_TRUE(WriteBytes(far, bytes));
    const QString tiff = Folder.Path(QStringLiteral("directory last.tif"));
    // Uncompressed, the pixels take 300 * 200 * 3 = 180000 bytes, so a directory written after
    // them starts beyond that offset.
    ASSERT_TRUE(WriteTiff(tiff, Colours(71, 300, 200), TiffOf(TColorKind::Rgb, 8)));
    // Both sizes are read straight from the files, before any of them has been loaded, so the
    // answer cannot come from an earlier decode.
    EXPECT_EQ(TBitmap::ReadDimensions(far), QSize(Width, Height));
    EXPECT_EQ(TBitmap::ReadDimensions(tiff), QSize(300, 200));
    // The record is returned by value, so it survives the next Load. Both files hold the same
    // coded pixels and must give the same record.
    const THeightField near = Load(plain, "the plain JPEG");
    ExpectSameRecord(Load(far, "the JPEG with metadata first"), near, "behind metadata");
    EXPECT_EQ(Load(tiff, "the TIFF").GridWidth, 300);
}

// A load cancelled while a library decodes (from libjpeg's own progress, between libpng's
// rows, between libtiff's strips) ends with the cancel, and the relief loaded before stays.
TEST_F(PictureFormatsTest, ALoadCancelledWhileItDecodesKeepsThePreviousRelief) {
    // Large enough that decoding reports its progress at least twice in all the kinds below, which
    // the cancel depends on.
    const QImage colours = Colours(80, 200, 150);
    TTiffOptions strips = TiffOf(TColorKind::Rgb, 8, TTiffCompression::Lzw);
    const struct {
        const char *Name;
        TWrite Write;
    } cases[] = {
        {"PNG", Png(TColorKind::Rgb, 8)},
        {"PNG interlaced", Png(TColorKind::Rgb, 8, true)},
        {"JPEG", Jpeg({})},
        {"JPEG progressive", Jpeg({true, false, true, 90, 0})},
        {"TIFF", Tiff(strips)},
        {"PPM", Pnm('6')},
    };
    const QString first = Folder.Path(QStringLiteral("first.png"));
    ASSERT_TRUE(WritePng(first, Colours(81, 9, 7)));
    THeightField field;
    ASSERT_FALSE(LoadPictureFile(first, Bitmap, field));
    const THeightField before = field;
    for (const auto &c : cases) {
        const QString path = Folder.Path(QStringLiteral("cancelled"));
        ASSERT_TRUE(c.Write(path, colours)) << c.Name;
        int decoding = 0;
        TLoadPolicy policy;
        // The first report of decoding passes and the second throws, so the cancel comes when the
        // library is already at work. Reports of other phases are not counted, because the phase
        // is tested before the counter is raised.
        policy.Progress = [&](TLoadPhase phase, double) {
            if (phase == TLoadPhase::Decoding && ++decoding == 2)
                throw TLoadCancelled();
        };
        // A cancel leaves as an exception and not as a returned failure, so it has to get through
        // the decoding library's calls to this point.
        EXPECT_THROW(LoadPictureFile(path, Bitmap, field, SystemMemoryRoom, policy), TLoadCancelled)
            << c.Name;
        // Exactly two: fewer would mean the cancel never happened, and more that decoding went on
        // reporting after it.
        EXPECT_EQ(decoding, 2) << c.Name;
        EXPECT_TRUE(Bitmap.Image().isNull()) << c.Name;
        ExpectSameRecord(field, before, c.Name);
        // Nothing of the cancelled decode is left to spoil the next one.
        EXPECT_FALSE(LoadPictureFile(path, Bitmap, field)) << c.Name;
        // The full load just above replaced the record with the cancelled picture's own, so the
        // first picture is loaded again to make `before` true for the next case.
        ASSERT_FALSE(LoadPictureFile(first, Bitmap, field));
    }
}
