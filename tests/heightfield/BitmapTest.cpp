#include "Bitmap.h"

#include "BmpFixtures.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace dizerivuz;
using namespace fixtures;

namespace {

const QString Suite = QStringLiteral(DIZERIVUZ_BMPSUITE);

struct TExpected {
    int X, Y;
    TRgb Rgb;
};

std::string Describe(const TRgb &c) {
    return "(" + std::to_string(c.R) + ", " + std::to_string(c.G) + ", " + std::to_string(c.B) +
           ")";
}

void ExpectPixels(const TBitmap &bitmap, int width, int height,
                  const std::vector<TExpected> &pixels, const std::string &what) {
    ASSERT_EQ(bitmap.Width(), width) << what;
    ASSERT_EQ(bitmap.Height(), height) << what;
    for (const TExpected &e : pixels) {
        const TRgb got = bitmap.Pixel(e.X, e.Y);
        EXPECT_EQ(Describe(got), Describe(e.Rgb)) << what << " at (" << e.X << ", " << e.Y << ")";
    }
}

TBytes Entry(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {b, g, r, 0};
}

TBytes Concat(std::initializer_list<TBytes> parts) {
    TBytes out;
    for (const TBytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TBytes Le16(std::initializer_list<std::uint32_t> values) {
    TBytes out;
    for (std::uint32_t v : values)
        Append16(out, v);
    return out;
}

TBytes Le32(std::initializer_list<std::uint32_t> values) {
    TBytes out;
    for (std::uint32_t v : values)
        Append32(out, v);
    return out;
}

const TRgb Black{0, 0, 0}, White{255, 255, 255}, Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255};

} // namespace

TEST(TBitmap, RowZeroIsTheTopWhateverTheFileOrder) {
    // Top row red, green; bottom row blue, white.
    TBmp bottomUp = Rgb24({{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}});
    TBmp topDown = bottomUp;
    topDown.Height = -2;
    topDown.Pixels = Rows({{0, 0, 0xFF, 0, 0xFF, 0}, {0xFF, 0, 0, 0xFF, 0xFF, 0xFF}});
    TFolder folder;
    for (const auto &[name, bmp] : {std::pair{"bottom-up", bottomUp}, {"top-down", topDown}}) {
        TBitmap bitmap;
        bitmap.LoadFromFile(folder.Write(name, bmp.Bytes()));
        ExpectPixels(bitmap, 2, 2, {{0, 0, Red}, {1, 0, Green}, {0, 1, Blue}, {1, 1, White}}, name);
    }
}

// Every layout a bitmap may use, each with pixels whose colours say whether the layout was read
// right: bit order within bytes, palettes, channel masks and their widening, alpha, headers.
TEST(TBitmap, ReadsEveryVariant) {
    struct Case {
        const char *what;
        TBmp bmp;
        int width, height;
        std::vector<TExpected> pixels;
    };
    auto make = [](std::function<void(TBmp &)> set) {
        TBmp bmp;
        set(bmp);
        return bmp;
    };
    const Case cases[] = {
        {"1 bit, first pixel in the high bit",
         make([](TBmp &b) {
             b.Width = 10, b.Bits = 1, b.Palette = Concat({Entry(255, 0, 0), Entry(0, 0, 255)});
             b.Pixels = Rows({{0b10100000, 0b01000000}});
         }),
         10,
         1,
         {{0, 0, Blue}, {1, 0, Red}, {2, 0, Blue}, {8, 0, Red}, {9, 0, Blue}}},
        {"2 bits",
         make([](TBmp &b) {
             b.Width = 5, b.Bits = 2;
             b.Palette =
                 Concat({Entry(0, 0, 0), Entry(255, 0, 0), Entry(0, 255, 0), Entry(0, 0, 255)});
             b.Pixels = Rows({{0b00011011, 0b10000000}});
         }),
         5,
         1,
         {{0, 0, Black}, {1, 0, Red}, {2, 0, Green}, {3, 0, Blue}, {4, 0, Green}}},
        {"4 bits, odd width",
         make([](TBmp &b) {
             b.Width = 3, b.Bits = 4;
             b.Palette = Concat({Entry(0, 0, 0), Entry(10, 20, 30), Entry(40, 50, 60)});
             b.Pixels = Rows({{0x21, 0x10}});
         }),
         3,
         1,
         {{0, 0, {40, 50, 60}}, {1, 0, {10, 20, 30}}, {2, 0, {10, 20, 30}}}},
        {"8 bits, index past a short palette is black",
         make([](TBmp &b) {
             b.Width = 3, b.Bits = 8, b.ColorsUsed = 2;
             b.Palette = Concat({Entry(1, 2, 3), Entry(250, 251, 252)});
             b.Pixels = Rows({{1, 0, 7}});
         }),
         3,
         1,
         {{0, 0, {250, 251, 252}}, {1, 0, {1, 2, 3}}, {2, 0, Black}}},
        {"16 bits 5-5-5 by default, widened so that the top value is 255",
         make([](TBmp &b) {
             b.Width = 4, b.Bits = 16;
             b.Pixels = Rows({Le16({0x7FFF, 0x7C00, 0x0010, 0x8000})});
         }),
         4,
         1,
         {{0, 0, White}, {1, 0, Red}, {2, 0, {0, 0, 132}}, {3, 0, Black}}},
        {"16 bits 5-6-5 bit fields after a 40-byte header",
         make([](TBmp &b) {
             b.Width = 3, b.Bits = 16, b.Compression = 3, b.Masks = {0xF800, 0x07E0, 0x001F};
             b.Pixels = Rows({Le16({0xFFFF, 0x07E0, 0x0400})});
         }),
         3,
         1,
         {{0, 0, White}, {1, 0, Green}, {2, 0, {0, 130, 0}}}},
        {"32 bits, the fourth byte is not alpha",
         make([](TBmp &b) {
             b.Width = 2, b.Bits = 32;
             b.Pixels = Rows({{10, 20, 30, 0, 40, 50, 60, 0x7F}});
         }),
         2,
         1,
         {{0, 0, {30, 20, 10}}, {1, 0, {60, 50, 40}}}},
        {"32 bits V5 with an alpha mask: colours are not darkened by transparency",
         make([](TBmp &b) {
             b.InfoSize = 124, b.Width = 2, b.Bits = 32, b.Compression = 3;
             b.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
             b.Pixels = Rows({{10, 20, 200, 0, 255, 255, 255, 0x40}});
         }),
         2,
         1,
         {{0, 0, {200, 20, 10}}, {1, 0, White}}},
        {"32 bits V4 without bit fields ignores the masks in its header",
         make([](TBmp &b) {
             b.InfoSize = 108, b.Width = 1, b.Bits = 32;
             b.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
             b.Pixels = Rows({{1, 2, 3, 0}});
         }),
         1,
         1,
         {{0, 0, {3, 2, 1}}}},
        {"32 bits with 10-bit channels in swapped order, narrowed to 8 bits",
         make([](TBmp &b) {
             b.Width = 2, b.Bits = 32, b.Compression = 3;
             b.Masks = {0x000003FF, 0x000FFC00, 0x3FF00000};
             b.Pixels = Rows({Le32({0x3FF, 0x20000000 | (0x1FF << 10)})});
         }),
         2,
         1,
         {{0, 0, Red}, {1, 0, {0, 127, 128}}}},
        {"bit fields with an alpha mask after a 40-byte header",
         make([](TBmp &b) {
             b.Width = 1, b.Bits = 16, b.Compression = 6;
             b.Masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
             b.Pixels = Rows({Le16({0x0F80})});
         }),
         1,
         1,
         {{0, 0, {255, 136, 0}}}},
        {"52-byte header with bit fields inside it",
         make([](TBmp &b) {
             b.InfoSize = 52, b.Width = 1, b.Bits = 16, b.Compression = 3;
             b.Masks = {0x001F, 0x03E0, 0x7C00};
             b.Pixels = Rows({Le16({0x001F})});
         }),
         1,
         1,
         {{0, 0, Red}}},
        {"OS/2 1.x header with three-byte palette entries",
         make([](TBmp &b) {
             b.InfoSize = 12, b.Width = 2, b.Bits = 8;
             b.Palette = {0, 0, 255, 255, 0, 0};
             b.Pixels = Rows({{1, 0}});
         }),
         2,
         1,
         {{0, 0, Blue}, {1, 0, Red}}},
        {"OS/2 2.x header of 16 bytes",
         make([](TBmp &b) {
             b.InfoSize = 16, b.Width = 1, b.Bits = 24;
             b.Pixels = Rows({{5, 6, 7}});
         }),
         1,
         1,
         {{0, 0, {7, 6, 5}}}},
        {"OS/2 2.x header of 64 bytes with a palette",
         make([](TBmp &b) {
             b.InfoSize = 64, b.Width = 2, b.Bits = 1;
             b.Palette = Concat({Entry(0, 255, 0), Entry(9, 9, 9)});
             b.Pixels = Rows({{0b01000000}});
         }),
         2,
         1,
         {{0, 0, Green}, {1, 0, {9, 9, 9}}}},
        {"RLE8: a run, an end of line, a padded literal, a delta, the end",
         make([](TBmp &b) {
             b.Width = 4, b.Height = 3, b.Bits = 8, b.Compression = 1;
             b.Palette = Concat({Entry(0, 0, 0), Entry(255, 0, 0), Entry(0, 255, 0)});
             // Bottom row: 4 x red. Middle row: literal green, red, green; the delta then moves
             // one row up, where one green follows at column 3. Skipped pixels take index 0.
             b.Pixels = {4, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 2, 0, 1, 1, 2, 0, 1};
         }),
         4,
         3,
         {{0, 2, Red},
          {3, 2, Red},
          {0, 1, Green},
          {1, 1, Red},
          {2, 1, Green},
          {3, 1, Black},
          {0, 0, Black},
          {3, 0, Green}}},
        {"RLE4: a run and a literal of alternating nibbles",
         make([](TBmp &b) {
             b.Width = 5, b.Height = 1, b.Bits = 4, b.Compression = 2;
             b.Palette = Concat({Entry(0, 0, 0), Entry(255, 0, 0), Entry(0, 0, 255)});
             b.Pixels = {2, 0x12, 0, 3, 0x12, 0x10, 0, 1};
         }),
         5,
         1,
         {{0, 0, Red}, {1, 0, Blue}, {2, 0, Red}, {3, 0, Blue}, {4, 0, Red}}},
    };
    TFolder folder;
    for (const Case &c : cases) {
        TBitmap bitmap;
        try {
            bitmap.LoadFromFile(folder.Write("variant.bmp", c.bmp.Bytes()));
        } catch (const TBitmapError &e) {
            ADD_FAILURE() << c.what << ": " << e.what();
            continue;
        }
        ExpectPixels(bitmap, c.width, c.height, c.pixels, c.what);
    }
}

// Files that are not bitmaps this program can show: each must fail with a reason and leave the
// bitmap empty, even after a good picture was loaded into it.
TEST(TBitmap, RejectsBrokenFiles) {
    const TBmp good = Rgb24({{0x102030, 0x405060}, {0x708090, 0xA0B0C0}});
    auto bytes = [&](std::function<void(TBmp &)> change) {
        TBmp bmp = good;
        change(bmp);
        return bmp.Bytes();
    };
    auto cut = [](TBytes b, std::size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    TBmp rle;
    rle.Width = 4, rle.Height = 2, rle.Bits = 8, rle.Compression = 1;
    rle.Palette = Entry(1, 2, 3);
    auto rleWith = [&](TBytes stream) {
        TBmp b = rle;
        b.Pixels = stream;
        return b.Bytes();
    };
    TBmp paletted;
    paletted.Width = 2, paletted.Bits = 8, paletted.Palette = Concat({Entry(1, 1, 1)});
    paletted.Pixels = Rows({{0, 0}});
    TBytes overlapping = good.Bytes();
    Put32(overlapping, 10, 40); // pixel data said to start inside the header

    struct Case {
        const char *what;
        TBytes file;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"no BM signature",
         [&] {
             TBytes b = good.Bytes();
             b[0] = 'P';
             return b;
         }()},
        {"header size unknown", bytes([](TBmp &b) { b.InfoSize = 66; })},
        {"two planes", bytes([](TBmp &b) { b.Planes = 2; })},
        {"3 bits per pixel", bytes([](TBmp &b) { b.Bits = 3; })},
        {"zero width", bytes([](TBmp &b) { b.Width = 0; })},
        {"negative width", bytes([](TBmp &b) { b.Width = -2; })},
        {"zero height", bytes([](TBmp &b) { b.Height = 0; })},
        {"JPEG compression", bytes([](TBmp &b) { b.Compression = 4; })},
        {"RLE8 on 24 bits", bytes([](TBmp &b) { b.Compression = 1; })},
        {"bit fields on 24 bits", bytes([](TBmp &b) {
             b.Compression = 3, b.Masks = {0xFF0000, 0xFF00, 0xFF};
         })},
        {"mask with a gap", bytes([](TBmp &b) {
             b.Bits = 32, b.Compression = 3, b.Masks = {0xF0F000, 0xFF00, 0xFF};
             b.Pixels.assign(16, 0);
         })},
        {"16-bit mask wider than the pixel", bytes([](TBmp &b) {
             b.Bits = 16, b.Compression = 3, b.Masks = {0x1F0000, 0x07E0, 0x001F};
             b.Pixels.assign(8, 0);
         })},
        {"palette larger than 8 bits allow",
         [&] {
             TBmp b = paletted;
             b.ColorsUsed = 257;
             return b.Bytes();
         }()},
        {"top-down RLE",
         [&] {
             TBmp b = rle;
             b.Height = -2;
             b.Pixels = {4, 0, 0, 1};
             return b.Bytes();
         }()},
        {"pixel data overlaps the header", overlapping},
        {"cut inside the header", cut(good.Bytes(), good.Bytes().size() - 30)},
        {"cut inside the masks", cut(bytes([](TBmp &b) {
                                         b.Bits = 16, b.Compression = 3, b.Pixels.clear();
                                         b.Masks = {0xF800, 0x07E0, 0x001F};
                                     }),
                                     6)},
        {"24 bits missing the last pixel byte", cut(good.Bytes(), 3)}, // the row's padding too
        {"24 bits with no pixel data at all", bytes([](TBmp &b) { b.Pixels.clear(); })},
        {"1 bit missing its last row",
         [&] {
             TBmp b;
             b.Width = 8, b.Height = 3, b.Bits = 1, b.Palette = Concat({Entry(0, 0, 0)});
             b.Pixels = Rows({{0xFF}, {0x00}});
             return b.Bytes();
         }()},
        {"RLE8 stream ends without its end marker", rleWith({4, 0, 0, 0})},
        {"RLE8 literal cut short", rleWith({0, 4, 0, 0})},
        {"RLE8 delta cut short", rleWith({0, 2, 1})},
    };
    TFolder folder;
    const QString goodFile = folder.Write("good.bmp", good.Bytes());
    for (const Case &c : cases) {
        TBitmap bitmap;
        bitmap.LoadFromFile(goodFile);
        ASSERT_EQ(bitmap.Width(), 2);
        EXPECT_THROW(bitmap.LoadFromFile(folder.Write("bad.bmp", c.file)), TBitmapError) << c.what;
        EXPECT_EQ(bitmap.Width(), 0) << c.what;
        EXPECT_EQ(bitmap.Height(), 0) << c.what;
        EXPECT_TRUE(bitmap.Image().isNull()) << c.what;
    }
}

TEST(TBitmap, RecognisesBitmapsByContentNotByName) {
    TFolder folder;
    const TBytes bmp = Rgb24({{0x00FF00}}).Bytes();
    for (const char *name : {"picture.png", "no-extension", "PICTURE.BMP"}) {
        TBitmap bitmap;
        bitmap.LoadFromFile(folder.Write(name, bmp));
        EXPECT_EQ(bitmap.Pixel(0, 0).G, 255) << name;
    }
    QImage png(2, 2, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(folder.Path("real.bmp"), "PNG"));
    TBitmap bitmap;
    EXPECT_THROW(bitmap.LoadFromFile(folder.Path("real.bmp")), TBitmapError);
    EXPECT_THROW(bitmap.LoadFromFile(folder.Path("does-not-exist.bmp")), TBitmapError);
}

// A header may claim any size in a few bytes; the picture must be refused before its memory is
// taken, not fail (or kill the process) while decoding.
TEST(TBitmap, RefusesAPictureLargerThanTheAvailableMemory) {
    TBmp huge;
    huge.Width = 30000, huge.Height = 30000, huge.Bits = 8, huge.Compression = 1;
    huge.Palette = Entry(1, 2, 3);
    huge.Pixels = {0, 1}; // an immediate end: every pixel index 0
    TFolder folder;
    const QString file = folder.Write("huge.bmp", huge.Bytes());
    TBitmap bitmap;
    std::uint64_t asked = 0;
    EXPECT_THROW(bitmap.LoadFromFile(file,
                                     [&] {
                                         ++asked;
                                         return std::uint64_t{256} << 20;
                                     }),
                 TBitmapError);
    EXPECT_GT(asked, 0u);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(TBitmap::ReadDimensions(file), QSize(30000, 30000));

    const QString small = folder.Write("small.bmp", Rgb24({{1, 2}, {3, 4}}).Bytes());
    EXPECT_THROW(bitmap.LoadFromFile(small, [] { return std::uint64_t{10}; }), TBitmapError);
    EXPECT_NO_THROW(bitmap.LoadFromFile(small, [] { return std::uint64_t{1} << 20; }));
}

TEST(TBitmap, PixelOutsideThePictureIsAnError) {
    TFolder folder;
    TBitmap bitmap;
    bitmap.LoadFromFile(folder.Write("p.bmp", Rgb24({{1, 2, 3}}).Bytes()));
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 1}, {0, -1}})
        EXPECT_THROW(bitmap.Pixel(x, y), TBitmapError) << x << ", " << y;
    bitmap.SetWidth(0);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_THROW(bitmap.Pixel(0, 0), TBitmapError);
}

// The good files of the test suite decode exactly as an independent decoder did (16-bit files
// within the widening difference the suite allows).
TEST(BmpSuite, GoodFilesMatchTheirReferences) {
    const QDir good(Suite + "/g");
    const QStringList files = good.entryList({"*.bmp"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no test suite at " << Suite.toStdString();
    for (const QString &name : files) {
        const std::string what = name.toStdString();
        TBitmap bitmap;
        try {
            bitmap.LoadFromFile(good.filePath(name));
        } catch (const TBitmapError &e) {
            ADD_FAILURE() << what << ": " << e.what();
            continue;
        }
        QString refName = name;
        refName.replace(".bmp", ".png");
        const QImage ref =
            QImage(Suite + "/g-ref/" + refName).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(ref.isNull()) << what;
        ASSERT_EQ(bitmap.Width(), ref.width()) << what;
        ASSERT_EQ(bitmap.Height(), ref.height()) << what;
        const int tolerance = name.startsWith("rgb16") ? 7 : 0;
        int worst = 0;
        for (int y = 0; y < ref.height(); ++y)
            for (int x = 0; x < ref.width(); ++x) {
                const TRgb p = bitmap.Pixel(x, y);
                const QRgb q = ref.pixel(x, y);
                worst = std::max({worst, std::abs(p.R - qRed(q)), std::abs(p.G - qGreen(q)),
                                  std::abs(p.B - qBlue(q))});
            }
        EXPECT_LE(worst, tolerance) << what;
    }
}

// Bad files either fail with a reason or give a picture of the size they declare; nothing else.
// (Out-of-bounds reads show up in the sanitizer build.)
TEST(BmpSuite, BadFilesAreRejectedOrShownNeverMisread) {
    const QDir bad(Suite + "/b");
    const QStringList files = bad.entryList({"*.bmp"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no test suite at " << Suite.toStdString();
    for (const QString &name : files) {
        TBitmap bitmap;
        try {
            bitmap.LoadFromFile(bad.filePath(name));
            EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()),
                      TBitmap::ReadDimensions(bad.filePath(name)))
                << name.toStdString();
        } catch (const TBitmapError &) {
            EXPECT_EQ(bitmap.Width(), 0) << name.toStdString();
        }
    }
    TBitmap bitmap;
    EXPECT_THROW(bitmap.LoadFromFile(bad.filePath("shortfile.bmp")), TBitmapError);
    EXPECT_THROW(bitmap.LoadFromFile(bad.filePath("reallybig.bmp")), TBitmapError);
}
