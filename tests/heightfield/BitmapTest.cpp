#include "Bitmap.h"

#include "BmpFixtures.h"
#include "ChildProcess.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

namespace {

// Palette entry 0 is neither black nor a colour a zero-filled picture would show, so a skipped
// pixel that is not entry 0 stands out.
const TRgb Indexed[] = {{10, 200, 30}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

TBytes IndexedPalette() {
    TBytes out;
    for (const TRgb &c : Indexed)
        out = Concat({out, Entry(c.R, c.G, c.B)});
    return out;
}

TBmp RunLength(int bits, int width, int height, TBytes stream) {
    TBmp bmp;
    bmp.Width = width, bmp.Height = height, bmp.Bits = static_cast<std::uint16_t>(bits);
    bmp.Compression = bits == 8 ? 1 : 2;
    bmp.Palette = IndexedPalette();
    bmp.Pixels = std::move(stream);
    return bmp;
}

// Every pixel of the picture, as palette indices from the top row down.
void ExpectIndices(const TBitmap &bitmap, const std::vector<std::vector<int>> &topDown,
                   const std::string &what) {
    ASSERT_EQ(bitmap.Height(), static_cast<int>(topDown.size())) << what;
    ASSERT_EQ(bitmap.Width(), static_cast<int>(topDown[0].size())) << what;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            EXPECT_EQ(Describe(bitmap.Pixel(x, y)), Describe(Indexed[topDown[y][x]]))
                << what << " at (" << x << ", " << y << ")";
}

struct TRunLengthCase {
    const char *what;
    TBmp bmp;
    std::vector<std::vector<int>> topDown;
};

void ExpectDecodes(const TRunLengthCase &c) {
    TFolder folder;
    TBitmap bitmap;
    try {
        bitmap.LoadFromFile(folder.Write("rle.bmp", c.bmp.Bytes()));
    } catch (const TBitmapError &e) {
        ADD_FAILURE() << c.what << ": " << e.what();
        return;
    }
    ExpectIndices(bitmap, c.topDown, c.what);
}

// The same picture in both run-length formats: the bottom row ends early, the next one jumps
// with a delta into the row above it, and the bitmap ends early in the top row. Six columns,
// so that rows are not a whole number of words.
const TRunLengthCase SkippingStreams[] = {
    {"RLE8",
     RunLength(8, 6, 4, {2, 1, 0, 0,             // bottom row: 1 1, end of line
                         0, 3, 2, 3, 1, 0,       // literal 2 3 1, padded
                         0, 2, 1, 1, 2, 2, 0, 0, // delta right 1, up 1; 2 2; end of line
                         1, 3, 0, 1}),           // top row: 3, end of bitmap
     {{3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 2}, {2, 3, 1, 0, 0, 0}, {1, 1, 0, 0, 0, 0}}},
    {"RLE4",
     RunLength(4, 6, 4,
               {2, 0x11, 0,    0,                   // bottom row: 1 1, end of line
                0, 3,    0x23, 0x10,                // literal 2 3 1 in two bytes
                0, 2,    1,    1,    2, 0x21, 0, 0, // delta right 1, up 1; 2 1; end of line
                1, 0x30, 0,    1}),                 // top row: 3, end of bitmap
     {{3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 1}, {2, 3, 1, 0, 0, 0}, {1, 1, 0, 0, 0, 0}}},
};

} // namespace

// A pixel the stream never writes (after an early end of line, under a delta, after an early
// end of bitmap) is palette entry 0, whatever memory held before.
TEST(TBitmap, PixelsARunLengthStreamSkipsArePaletteEntryZero) {
    for (const TRunLengthCase &c : SkippingStreams)
        ExpectDecodes(c);
}

// Runs that leave their row or the picture land where a decode into an 8-bit picture with rows
// padded to four bytes, stored top row first, puts them: this is how such files have always
// loaded here.
TEST(TBitmap, RunsThatLeaveTheirRowOrThePicture) {
    const TRunLengthCase cases[] = {
        {"a run past the end of the bottom row is cut off",
         RunLength(8, 4, 3, {6, 1, 0, 1}),
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}}},
        {"a run past the end of a higher row goes on in the row below it",
         RunLength(8, 4, 3, {0, 0, 6, 2, 0, 1}),
         {{0, 0, 0, 0}, {2, 2, 2, 2}, {2, 2, 0, 0}}},
        {"... through the padding of the row",
         RunLength(8, 5, 2, {0, 0, 9, 3, 0, 1}),
         {{3, 3, 3, 3, 3}, {3, 0, 0, 0, 0}}},
        {"an RLE4 run keeps alternating through the padding",
         RunLength(4, 3, 2, {0, 0, 6, 0x12, 0, 1}),
         {{1, 2, 1}, {1, 2, 0}}},
        {"a delta past the last column and the top row stops at both",
         RunLength(8, 4, 3, {0, 2, 9, 9, 2, 1, 0, 1}),
         {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 0}}},
        {"a literal cut off at the end of the picture: its other indices are data, not codes",
         RunLength(8, 4, 2, {0, 6, 1, 2, 3, 1, 0, 0, 2, 3, 0, 1}),
         {{0, 0, 0, 0}, {1, 2, 3, 1}}},
        {"after the last row the file may end inside a delta",
         RunLength(8, 4, 2, {4, 1, 0, 2, 0, 5, 2, 2, 0, 2, 3}),
         {{0, 0, 0, 2}, {2, 1, 1, 1}}},
        {"an end of line after the last row ends the picture",
         RunLength(8, 2, 2, {2, 1, 0, 0, 2, 2, 0, 0, 2, 3}),
         {{2, 2}, {1, 1}}},
    };
    for (const TRunLengthCase &c : cases)
        ExpectDecodes(c);
}

// Channels wider than 8 bits are scaled to the nearest level; dropping their low bits would
// give one level less for most values (and 0 for the lowest ones).
TEST(TBitmap, WideChannelsAreRoundedToTheNearestLevel) {
    struct Case {
        const char *what;
        std::uint16_t bits;
        std::vector<std::uint32_t> masks;
        std::vector<std::uint32_t> pixels;
        std::vector<TRgb> expected;
    };
    const Case cases[] = {
        {"10-10-10",
         32,
         {0x3FF00000, 0x000FFC00, 0x000003FF},
         {3u << 20 | 1020u << 10 | 512u, 1023u << 20 | 1020u},
         {{1, 254, 128}, {255, 0, 254}}},
        {"11-11-10",
         32,
         {0xFFE00000, 0x001FFC00, 0x000003FF},
         {5u << 21 | 2040u << 10 | 3u, 2047u << 21 | 1023u},
         {{1, 254, 1}, {255, 0, 255}}},
        {"3-10-3 in 16 bits: the narrow channels are widened as before",
         16,
         {0xE000, 0x1FF8, 0x0007},
         {5u << 13 | 1020u << 3 | 1u, 7u << 13 | 3u << 3},
         {{182, 254, 36}, {255, 1, 0}}},
        {"a 16-bit channel beside 8-bit ones",
         32,
         {0xFFFF0000, 0x0000FF00, 0x000000FF},
         {0x00FFu << 16 | 0x80u << 8 | 0x01u, 0xFE00u << 16 | 0xFFu},
         {{1, 128, 1}, {253, 0, 255}}},
        {"a 16-bit channel filling a 16-bit pixel",
         16,
         {0xFFFF, 0, 0},
         {0x8000, 0x00FF},
         {{128, 0, 0}, {1, 0, 0}}},
    };
    TFolder folder;
    for (const Case &c : cases) {
        TBmp bmp;
        bmp.Width = static_cast<std::int32_t>(c.pixels.size());
        bmp.Bits = c.bits, bmp.Compression = 3, bmp.Masks = c.masks;
        TBytes row;
        for (std::uint32_t p : c.pixels)
            c.bits == 16 ? Append16(row, p) : Append32(row, p);
        bmp.Pixels = Rows({row});
        TBitmap bitmap;
        bitmap.LoadFromFile(folder.Write("wide.bmp", bmp.Bytes()));
        std::vector<TExpected> expected;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            expected.push_back({static_cast<int>(i), 0, c.expected[i]});
        ExpectPixels(bitmap, bmp.Width, 1, expected, c.what);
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
        {"RLE8 literal cut short after a delta past the top row", rleWith({0, 2, 0, 5, 0, 4, 1})},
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
    // Other kinds too: a PNG named as a bitmap is read as the PNG it is.
    QImage png(2, 2, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(folder.Path("real.bmp"), "PNG"));
    TBitmap bitmap;
    bitmap.LoadFromFile(folder.Path("real.bmp"));
    EXPECT_EQ(bitmap.Pixel(1, 1).R, 255);
    EXPECT_THROW(bitmap.LoadFromFile(folder.Write("text.png", {'P', 'N', 'G'})), TBitmapError);
    EXPECT_THROW(bitmap.LoadFromFile(folder.Path("does-not-exist.bmp")), TBitmapError);
}

// A header may claim any size in a few bytes; the picture must be refused before its memory is
// taken, not fail (or kill the process) while decoding.
TEST(TBitmap, RefusesAPictureLargerThanTheAvailableMemory) {
    TBmp huge;
    huge.Width = 30000, huge.Height = 30000, huge.Bits = 8, huge.Compression = 1;
    huge.Palette = Entry(1, 2, 3);
    // Deltas down to the last row, then the end: a sparse picture whose every row and column
    // the stream could reach.
    for (int i = 0; i < 118; ++i)
        huge.Pixels.insert(huge.Pixels.end(), {0, 2, 0, 255});
    huge.Pixels.insert(huge.Pixels.end(), {0, 1});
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

// A run-length picture takes the file and the decoded picture, nothing more: one that fits
// exactly is not refused.
TEST(TBitmap, RunLengthPictureNeedsTheFileAndThePicture) {
    TFolder folder;
    const TBytes bytes = RunLength(8, 64, 32, {0, 2, 3, 4, 5, 1, 0, 1}).Bytes();
    const QString file = folder.Write("rle.bmp", bytes);
    const std::uint64_t need = 64 * 32 * 4 + bytes.size();
    TBitmap bitmap;
    EXPECT_NO_THROW(bitmap.LoadFromFile(file, [&] { return need; }));
    EXPECT_EQ(Describe(bitmap.Pixel(3, 27)), Describe(Indexed[1]));
    EXPECT_THROW(bitmap.LoadFromFile(file, [&] { return need - 1; }), TBitmapError);
}

// Pictures with skipped pixels, loaded through the load command in two processes whose heap
// starts out filled with different bytes, give the same record to the bit.
TEST(TBitmap, RecordOfASkippingStreamDoesNotDependOnTheHeap) {
    TFolder folder;
    QStringList files;
    for (const TRunLengthCase &c : SkippingStreams)
        files << folder.Write(QString(c.what) + ".bmp", c.bmp.Bytes());
    // A larger picture, mostly skipped, whose memory comes from the heap rather than a fresh
    // mapping.
    files << folder.Write(
        "sparse.bmp",
        RunLength(8, 60, 40, {0, 2, 7, 9, 5, 3, 0, 0, 0, 2, 14, 20, 4, 2, 0, 1}).Bytes());
    const QDir bad(Suite + "/b");
    for (const QString &name : bad.entryList({"badrle*.bmp"}, QDir::Files, QDir::Name))
        files << bad.filePath(name);
    ASSERT_GE(files.size(), 9);

    auto run = [&](const char *perturb) {
        std::vector<std::string> arguments;
        for (const QString &f : files)
            arguments.push_back(f.toStdString());
        const TChildRun loads =
            RunToEnd(DIZERIVUZ_LOAD_FILES, arguments, {{"MALLOC_PERTURB_", perturb}});
        EXPECT_EQ(loads.ExitCode, 0) << loads.Errors;
        return loads.Output;
    };
    const std::string first = run("85"), second = run("170");
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), files.size()) << first;
    // Each line starts with what became of its file; the path comes last.
    EXPECT_TRUE(first.rfind("refused\t", 0) != 0 && first.find("\nrefused\t") == std::string::npos)
        << first;
    EXPECT_EQ(first, second);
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
