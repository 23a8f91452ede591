#include "Loader.h"
#include "Parallel.h"
#include "Process.h"
#include "Texts.h"

#include "BmpFixtures.h"
#include "RecordChecks.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace dizerivuz;
using namespace fixtures;

namespace {

std::vector<std::vector<std::uint32_t>> RandomPixels(int width, int height, unsigned seed) {
    // The output of mt19937 is fixed by the C++ standard, so a given seed makes the same picture
    // on every run and platform.
    std::mt19937 random(seed);
    // Rows come first here, rows[y][x], the opposite of the record's [x][y].
    std::vector<std::vector<std::uint32_t>> rows(height, std::vector<std::uint32_t>(width));
    for (auto &row : rows)
        for (auto &p : row)
            p = random() & 0xFFFFFF;
    return rows;
}

// Multiplying by 0x010101 copies the level into all three colour bytes: 77 is 0x4D and becomes
// 0x4D4D4D. This holds for levels 0 to 255; a larger one would carry into the next byte. With
// equal bytes the height is simply the level divided by 10.
std::vector<std::vector<std::uint32_t>> Grey(const std::vector<std::vector<int>> &levels) {
    std::vector<std::vector<std::uint32_t>> rows;
    for (const auto &line : levels) {
        rows.emplace_back();
        for (int g : line)
            rows.back().push_back(static_cast<std::uint32_t>(g * 0x010101));
    }
    return rows;
}

// Each test gets a fresh fixture, so the bitmap and the record are carried over between loads
// within one test but not from one test to another.
class LoadTest : public ::testing::Test {
protected:
    QString Write(const QString &name, const std::vector<std::vector<std::uint32_t>> &rgb) {
        return Folder.Write(name, Rgb24(rgb).Bytes());
    }

    // Loads and checks that the load reported nothing.
    void Load(const QString &file) {
        // A failed assertion here returns from Load alone, and the test goes on with whatever the
        // record then holds.
        const auto message = LoadPictureFile(file, Bitmap, Field);
        ASSERT_FALSE(message.has_value()) << message->Reason.toStdString();
    }

    TFolder Folder;
    TBitmap Bitmap;
    THeightField Field;
};

} // namespace

TEST_F(LoadTest, PixelsGiveHeightsAndColours) {
    struct Case {
        std::uint32_t rgb;
        Extended height;
        TVertexColor color;
    };
    const Case cases[] = {
        {0xFFFFFF, 25.5L, {1, 1, 1}},
        {0x000000, 0, {0, 0, 0}},
        {0xFF0000, 8.5L, {1, 0, 0}},
        {0x0000FF, 8.5L, {0, 0, 1}},
        // The sum is divided by 3 and then by 10, in extended precision; dividing by 30 at once
        // (or in double) gives a different last bit for these.
        {0x050000, static_cast<Extended>(5) / 3.0L / 10.0L, {static_cast<float>(5 / 255.0), 0, 0}},
        {0x0A0A09,
         static_cast<Extended>(29) / 3.0L / 10.0L,
         {static_cast<float>(10 / 255.0), static_cast<float>(10 / 255.0),
          static_cast<float>(9 / 255.0)}},
        // Each component is the byte divided by 255 in double, then rounded to single.
        {0x817F03,
         static_cast<Extended>(0x81 + 0x7F + 3) / 3.0L / 10.0L,
         {static_cast<float>(0x81 / 255.0), static_cast<float>(0x7F / 255.0),
          static_cast<float>(3 / 255.0)}},
    };
    // The cases above must really tell the roundings apart.
    EXPECT_FALSE(Same(static_cast<Extended>(5) / 3.0L / 10.0L, 5.0L / 30.0L));
    EXPECT_FALSE(Same(static_cast<Extended>(29) / 3.0L / 10.0L, 29.0L / 30.0L));
    EXPECT_FALSE(Same(static_cast<Extended>(5) / 3.0L / 10.0L, 5.0 / 3.0 / 10.0));

    // All cases go into one row, so a case's index is also its x and the grid is one point high.
    std::vector<std::vector<std::uint32_t>> row(1);
    for (const Case &c : cases)
        row[0].push_back(c.rgb);
    Load(Write("pixels.bmp", row));
    ASSERT_EQ(Field.GridWidth, static_cast<int>(std::size(cases)));
    ASSERT_EQ(Field.GridHeight, 1);
    for (std::size_t x = 0; x < std::size(cases); ++x) {
        const Case &c = cases[x];
        EXPECT_TRUE(Same(Field.Heights[x][0], c.height))
            << std::hex << c.rgb << ": " << Str(Field.Heights[x][0]) << " vs " << Str(c.height);
        const TVertexColor &got = Field.Colors[x][0];
        EXPECT_TRUE(Same(got.R, c.color.R) && Same(got.G, c.color.G) && Same(got.B, c.color.B))
            << std::hex << c.rgb << ": " << got.R << " " << got.G << " " << got.B;
    }
}

// The load is free to walk memory in its own order; every value must still be the one the
// plain sequence gives, for fresh grids, grids of the same size reused, and resized ones.
TEST_F(LoadTest, EqualsThePlainSequenceBitForBit) {
    // The order matters: the second 37x23 loads over a record of equal size, and each later entry
    // changes both dimensions, some growing while the other shrinks.
    const struct {
        int width, height;
    } sizes[] = {{37, 23}, {37, 23}, {16, 64}, {17, 65}, {70, 3}, {2, 130}, {9, 9}};
    unsigned seed = 1;
    for (const auto &s : sizes) {
        const std::string what = std::to_string(s.width) + "x" + std::to_string(s.height);
        // The seed moves on with every load, so the two pictures of equal size differ and a value
        // left over from the first would be noticed.
        Load(Write("random.bmp", RandomPixels(s.width, s.height, seed++)));
        ExpectSameRecord(Field, PlainLoad(Bitmap), what);
    }
}

// Built in parts side by side, the record is the plain sequence's whatever the parts: one column
// each, parts that end inside a band of the tile walk or on its edge, more parts than a thread
// per processor, and pictures one column or one row wide.
TEST_F(LoadTest, PartsBuildTheSameRecordBitForBit) {
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {37, 23}, {17, 65}, {130, 2}, {101, 99}};
    unsigned seed = 40;
    for (const auto &s : sizes) {
        Load(Write("parts.bmp", RandomPixels(s.width, s.height, seed++)));
        const THeightField plain = PlainLoad(Bitmap);
        for (const int parts : {1, 2, 3, 7, 16, s.width, s.width + 5, PartsByMachine}) {
            THeightField field;
            BuildHeightField(Bitmap, field, SystemMemoryRoom, {}, parts);
            ExpectSameRecord(field, plain,
                             std::to_string(s.width) + "x" + std::to_string(s.height) + " in " +
                                 std::to_string(parts) + " parts");
        }
    }
}

TEST(BuildParts, OnePerProcessorForLargePicturesWithinTheAddressSpaceLeft) {
    const int processors = UsableProcessors();
    EXPECT_EQ(BuildParts(0, 0, UINT64_MAX), 1);
    EXPECT_EQ(BuildParts(4, 4, UINT64_MAX), 1) << "too small to be worth a thread";
    EXPECT_EQ(BuildParts(4096, 4096, UINT64_MAX), processors);
    // Never more parts than columns.
    EXPECT_EQ(BuildParts(1, 1 << 24, UINT64_MAX), 1);
    EXPECT_LE(BuildParts(3, 1 << 24, UINT64_MAX), 3);
    // Under a limit the other threads' stacks take at most half of what is left.
    EXPECT_EQ(BuildParts(4096, 4096, 0), 1);
    EXPECT_EQ(BuildParts(4096, 4096, 4 * ThreadStackBytes()), std::min(processors, 3));
}

TEST_F(LoadTest, LevelPictureHasUprightNormals) {
    // Five rows of six pixels, so the picture is 6 wide and 5 high.
    Load(Write("level.bmp", Grey(std::vector(5, std::vector(6, 77)))));
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 5; ++y) {
            const TNormal &n = Field.Normals[x][y];
            // The last column and row lie outside the normal pass and keep the 1, 1, 1 they were
            // filled with, which is not a unit vector. Elsewhere a level surface gives 0, 1, 0.
            const bool edge = x == 5 || y == 4;
            const Extended want[3] = {edge ? 1.0L : 0.0L, 1, edge ? 1.0L : 0.0L};
            for (int i = 1; i <= 3; ++i)
                EXPECT_EQ(n[i], want[i - 1]) << "(" << x << ", " << y << ") component " << i;
        }
}

TEST_F(LoadTest, RiseAlongTheRowTiltsTheNormalBack) {
    // Grey 10 per column is a height step of exactly 1.
    Load(Write("ramp.bmp", Grey({{0, 10, 20}, {0, 10, 20}, {0, 10, 20}})));
    // The three points rise by 1 over a step of 1 in x, so the normal is (-1, 1, 0) divided by the
    // root of 2. A tolerance is needed because CalcNormal rounds the length to double.
    const Extended s = 1 / std::sqrt(2.0L);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) {
            const TNormal &n = Field.Normals[x][y];
            EXPECT_NEAR(static_cast<double>(n[1]), static_cast<double>(-s), 1e-15);
            EXPECT_NEAR(static_cast<double>(n[2]), static_cast<double>(s), 1e-15);
            EXPECT_EQ(n[3], 0);
        }
}

// A normal reads its own point, the one to its right and the one below right; changing any
// other pixel must leave it alone.
TEST_F(LoadTest, NormalDependsOnItsOwnRightAndDiagonalPointsOnly) {
    const int w = 6, h = 5;
    const auto base = RandomPixels(w, h, 99);
    Load(Write("base.bmp", base));
    const THeightField before = Field;
    // The positions cover different numbers of readers. Pixel (3, 2) affects the normals at (3,
    // 2), (2, 2) and (2, 1), pixel (5, 4) only the one at (4, 3), and pixel (0, 4) none at all.
    for (const auto &[px, py] : {std::pair{0, 0}, {3, 2}, {5, 4}, {5, 0}, {0, 4}, {2, 4}}) {
        auto changed = base;
        // This flips one bit worth 64 in each byte. Three changes of plus or minus 64 cannot add
        // up to zero, so the height is certain to change whatever the random pixel was.
        changed[py][px] ^= 0x404040;
        THeightField after;
        TBitmap bitmap;
        ASSERT_FALSE(LoadPictureFile(Write("changed.bmp", changed), bitmap, after));
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                // Seen from the normal at (x, y), the changed pixel is its own point, the right
                // neighbour or the diagonal one.
                const bool reads = (x == px && y == py) || (x + 1 == px && y == py) ||
                                   (x + 1 == px && y + 1 == py);
                const bool inPass = x <= w - 2 && y <= h - 2;
                const TNormal &a = before.Normals[x][y], &b = after.Normals[x][y];
                const bool same = Same(a[1], b[1]) && Same(a[2], b[2]) && Same(a[3], b[3]);
                EXPECT_EQ(same, !(reads && inPass))
                    << "pixel (" << px << ", " << py << ") changed, normal (" << x << ", " << y
                    << ")";
            }
    }
}

TEST_F(LoadTest, OnePixelWideOrHighKeepsEveryNormalAtOne) {
    // With one column or one row no point has both a right and a lower neighbour, so the pass must
    // leave the filled-in ones as they are.
    for (const auto &[w, h] : {std::pair{1, 7}, {7, 1}, {1, 1}}) {
        Load(Write("thin.bmp", RandomPixels(w, h, 5)));
        ASSERT_EQ(Field.GridWidth, w);
        ASSERT_EQ(Field.GridHeight, h);
        ASSERT_TRUE(GridsCover(Field));
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(Field.Normals[x].size(), static_cast<std::size_t>(h));
            for (int y = 0; y < h; ++y)
                for (int i = 1; i <= 3; ++i)
                    EXPECT_EQ(Field.Normals[x][y][i], 1) << w << "x" << h;
        }
    }
}

TEST_F(LoadTest, SmallerPictureAfterLargerLeavesNothingOld) {
    Load(Write("large.bmp", RandomPixels(40, 30, 1)));
    // Fewer columns but longer ones than before, while the next picture shrinks both ways. The new
    // last row and column must hold ones again, not normals calculated for the larger picture.
    Load(Write("small.bmp", RandomPixels(3, 50, 2)));
    ExpectSameRecord(Field, PlainLoad(Bitmap), "3x50 after 40x30");
    Load(Write("smaller.bmp", RandomPixels(2, 2, 3)));
    ExpectSameRecord(Field, PlainLoad(Bitmap), "2x2 after 3x50");
}

TEST_F(LoadTest, MissingFileChangesNothing) {
    Load(Write("first.bmp", RandomPixels(4, 3, 7)));
    const THeightField before = Field;
    const QString missing = Folder.Path("нет такого.bmp");
    const auto message = LoadPictureFile(missing, Bitmap, Field);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->Text, QStringLiteral("Файл ") + missing + QStringLiteral(" не найден"));
    ExpectSameRecord(Field, before, "after a missing file");
    // The missing file is noticed before the bitmap is touched, so the old picture stays. A file
    // that exists but cannot be read leaves the bitmap empty, as the next test shows.
    EXPECT_EQ(Bitmap.Width(), 4);
    EXPECT_EQ(ErrorCaption(), QStringLiteral("Ошибка"));
}

TEST_F(LoadTest, BrokenFileKeepsThePreviousRelief) {
    Load(Write("first.bmp", RandomPixels(4, 3, 8)));
    const THeightField before = Field;
    TBytes cut = Rgb24(RandomPixels(9, 9, 9)).Bytes();
    // A row of nine 24-bit pixels takes 27 bytes plus one of padding, so cutting five bytes
    // removes pixel data and not just padding.
    cut.resize(cut.size() - 5);
    for (const QString &bad :
         {Folder.Write("cut.bmp", cut), Folder.Write("text.bmp", {'h', 'i'}), Folder.Path("")}) {
        const auto message = LoadPictureFile(bad, Bitmap, Field);
        ASSERT_TRUE(message.has_value()) << bad.toStdString();
        EXPECT_EQ(message->Text, QStringLiteral("Ошибка во время загрузки файла ") + bad);
        ExpectSameRecord(Field, before, "after " + bad.toStdString());
        EXPECT_EQ(Bitmap.Width(), 0) << "the bitmap is emptied before it is loaded";
    }
}

// Memory the grids need is checked before anything is touched: too little leaves the previous
// relief as it was. The old record stays whole while the new one is built, so the grids it holds
// are no room for the next picture, even one of their size.
TEST_F(LoadTest, PictureTooBigForMemoryKeepsThePreviousRelief) {
    Load(Write("first.bmp", RandomPixels(5, 4, 10)));
    const THeightField before = Field;
    const QString big = Write("big.bmp", RandomPixels(64, 48, 11));
    // The callback stands in for the system's memory figure. Half of what the grids need is still
    // far more than the picture and its file take, so it is the grids that cause the refusal.
    const std::uint64_t need = GridBytes(64, 48);
    int asked = 0;
    const auto message = LoadPictureFile(big, Bitmap, Field, [&] {
        ++asked;
        return need / 2;
    });
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->Text, QStringLiteral("Ошибка во время загрузки файла ") + big);
    EXPECT_TRUE(message->Reason.startsWith(big + QStringLiteral(": too large for memory: ")))
        << message->Reason.toStdString();
    EXPECT_GT(asked, 0);
    ExpectSameRecord(Field, before, "after a picture too big");

    // BuildHeightField on its own refuses as well, before touching the record.
    TBitmap bitmap;
    bitmap.LoadFromFile(big);
    // Called directly, the refusal arrives as an exception; LoadPictureFile turns it into a
    // message instead.
    EXPECT_THROW(BuildHeightField(bitmap, Field, [&] { return need / 2; }), std::bad_alloc);
    ExpectSameRecord(Field, before, "after BuildHeightField refused");

    // With the big picture loaded, another of its size needs its own grids beside the old ones.
    Load(big);
    const THeightField loaded = Field;
    const QString again = Write("again.bmp", RandomPixels(64, 48, 12));
    const std::uint64_t file = QFileInfo(again).size();
    // Four bytes for each pixel of the decoded picture, 12288 here, plus the file's own bytes.
    // With exactly this much the grids have no room and the load is refused; adding the grids'
    // need makes it succeed.
    const std::uint64_t pictureAndFile = 64 * 48 * 4 + file;
    ASSERT_TRUE(LoadPictureFile(again, Bitmap, Field, [&] { return pictureAndFile; }));
    ExpectSameRecord(Field, loaded, "after a reload refused");
    ASSERT_FALSE(LoadPictureFile(again, Bitmap, Field, [&] { return pictureAndFile + need; }));
    ExpectSameRecord(Field, PlainLoad(Bitmap), "reloaded beside the old grids");
}

TEST(GridBytes, CountsEveryGridAndColumn) {
    EXPECT_EQ(GridBytes(0, 100), 0u);
    const std::uint64_t perPixel = sizeof(Extended) + sizeof(TNormal) + sizeof(TVertexColor);
    // 16 bytes for the height, 48 for the three normal components and 12 for the three floats of
    // the colour.
    EXPECT_EQ(perPixel, 76u);
    // One column of 1000 points needs 76000 bytes plus a vector header in each of the three grids.
    // The bound is a lower one, so the estimate may add an allowance on top.
    EXPECT_GE(GridBytes(1, 1000), 1000 * perPixel + 3 * sizeof(std::vector<int>));
    EXPECT_EQ(GridBytes(10, 1000), 10 * GridBytes(1, 1000));
    // Far beyond any memory: no overflow into a small number.
    EXPECT_GT(GridBytes(1 << 24, 1 << 24), std::uint64_t{1} << 52);
}

TEST(CalcNormal, RoundsDifferencesAndLengthToDouble) {
    // y1 - y2 = 1 + 2^-60 holds in extended but rounds to 1 in double; the length is the root
    // of 2, rounded to double before the division.
    const Extended y1 = 1.0L + std::ldexp(1.0L, -60);
    Extended nx, ny, nz;
    // The points are (0, y1, 0), (1, 0, 0) and (1, 0, 1). With the difference rounded to 1 the
    // unscaled normal is exactly (1, 1, 0); the bitwise check on nz also rejects a negative zero.
    CalcNormal(0, y1, 0, 1, 0, 0, 1, 0, 1, nx, ny, nz);
    const Extended len = static_cast<double>(std::sqrt(2.0L));
    EXPECT_TRUE(Same(nx, 1 / len)) << Str(nx);
    EXPECT_TRUE(Same(ny, 1 / len)) << Str(ny);
    EXPECT_TRUE(Same(nz, 0.0L)) << Str(nz);
    EXPECT_FALSE(Same(1 / len, 1 / std::sqrt(2.0L))) << "the case must tell the roundings apart";
}

TEST(CalcNormal, UnitNormalOfATriangleFollowsItsCornerOrder) {
    struct Case {
        Extended p[9];
        Extended n[3];
    };
    // The first two triangles differ only in their middle corner, which reverses the normal. In
    // the last, a = (-1, 3, 0) and b = (0, -4, -1), so a x b = (-3, -1, 4) and the negated result
    // (3, 1, -4) has length root 26.
    const Case cases[] = {
        // a = P1 - P2, b = P2 - P3, normal = -(a x b) / |a x b|
        {{0, 0, 0, 1, 0, 0, 1, 0, 1}, {0, 1, 0}},
        {{0, 0, 0, 0, 0, 1, 1, 0, 1}, {0, -1, 0}},
        {{0, 0, 0, 1, 0, 0, 1, 1, 0}, {0, 0, -1}},
        {{0, 3, 0, 1, 0, 0, 1, 4, 1},
         {3 / std::sqrt(26.0L), 1 / std::sqrt(26.0L), -4 / std::sqrt(26.0L)}},
    };
    for (const Case &c : cases) {
        Extended n[3];
        CalcNormal(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7], c.p[8], n[0],
                   n[1], n[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(static_cast<double>(n[i]), static_cast<double>(c.n[i]), 1e-15)
                << "component " << i + 1 << " of " << Str(c.p[1]) << " " << Str(c.p[7]);
    }
}

TEST(NormalPass, RefusesGridsSmallerThanTheDimensions) {
    THeightField field;
    field.GridWidth = 3;
    field.GridHeight = 3;
    // Only the height columns are short, 2 points where the dimensions say 3. The pass must throw
    // rather than read a third point past the end of a column.
    field.Heights.assign(3, std::vector<Extended>(2));
    field.Normals.assign(3, std::vector<TNormal>(3));
    field.Colors.assign(3, std::vector<TVertexColor>(3));
    EXPECT_THROW(NormalPass(field), std::out_of_range);
}

TEST(SystemAvailableMemory, IsARealFigureWithinThePhysicalMemory) {
    const std::uint64_t totalKiB = ProcFigure("/proc/meminfo", "MemTotal:").value_or(0);
    ASSERT_GT(totalKiB, 0u);
    const std::uint64_t available = SystemAvailableMemory();
    EXPECT_GT(available, std::uint64_t{16} << 20);
    EXPECT_LE(available, totalKiB * 1024);
}

// A load tells its progress phase by phase, each from its start onwards, and the record is the
// same as without the reports.
TEST_F(LoadTest, ProgressGoesThroughThePhasesInOrder) {
    const QString file = Write("hills.bmp", RandomPixels(100, 70, 12));
    std::vector<std::pair<TLoadPhase, double>> reports;
    TLoadPolicy policy;
    policy.Progress = [&](TLoadPhase phase, double done) { reports.emplace_back(phase, done); };
    ASSERT_FALSE(LoadPictureFile(file, Bitmap, Field, SystemMemoryRoom, policy));
    ExpectSameRecord(Field, PlainLoad(Bitmap), "loaded with progress reports");
    ASSERT_FALSE(reports.empty());
    for (const TLoadPhase phase : {TLoadPhase::Reading, TLoadPhase::Decoding, TLoadPhase::Building})
        EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [phase](const auto &r) {
            return r.first == phase;
        })) << int(phase);
    EXPECT_EQ(reports.front().first, TLoadPhase::Reading);
    for (std::size_t i = 1; i < reports.size(); ++i) {
        ASSERT_GE(reports[i].first, reports[i - 1].first) << i;
        if (reports[i].first == reports[i - 1].first) {
            ASSERT_GE(reports[i].second, reports[i - 1].second) << i;
        }
        ASSERT_GE(reports[i].second, 0.0) << i;
        ASSERT_LT(reports[i].second, 1.0) << i;
    }
}

// A report that cancels the load, in any phase, ends it at once with TLoadCancelled: the record
// on screen stays as it was and the half-read picture goes.
TEST_F(LoadTest, ACancelledLoadKeepsThePreviousRelief) {
    Load(Write("first.bmp", RandomPixels(6, 5, 13)));
    const THeightField before = Field;
    const QString next = Write("next.bmp", RandomPixels(90, 60, 14));
    const struct {
        TLoadPhase Phase;
        int Report; // of that phase, from 0
    } cases[] = {{TLoadPhase::Reading, 0},
                 {TLoadPhase::Decoding, 0},
                 {TLoadPhase::Decoding, 30},
                 {TLoadPhase::Building, 0},
                 {TLoadPhase::Building, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Phase) << " report " << c.Report);
        int seen = 0;
        TLoadPolicy policy;
        policy.Progress = [&](TLoadPhase phase, double) {
            if (phase == c.Phase && seen++ == c.Report)
                throw TLoadCancelled();
        };
        EXPECT_THROW(LoadPictureFile(next, Bitmap, Field, SystemMemoryRoom, policy),
                     TLoadCancelled);
        ExpectSameRecord(Field, before, "after a cancelled load");
        EXPECT_EQ(Bitmap.Width(), 0);
    }
}
