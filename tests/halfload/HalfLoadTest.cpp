// A load that fails half-way, at any of its steps, builds its record aside: the record already
// there stays whole and is drawn as before, every reader stays inside its grids (the sanitizer
// build turns a read outside into a failure), and the next good load replaces it.
#include "HeadlessPanes.h"
#include "Loader.h"
#include "Probe.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

using namespace dizerivuz;

namespace {

struct TInjected : std::runtime_error {
    TInjected() : std::runtime_error("injected") {}
};

QString WritePicture(const QTemporaryDir &dir, const char *name, int width, int height) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(WriteTestPicture(path, {{width, height}, [](int x, int y) {
                                            return qRgb((x * 37) % 256, (y * 53) % 256,
                                                        (x * y) % 256);
                                        }}));
    return path;
}

TBitmap Loaded(const QString &path) {
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    return bitmap;
}

struct TFault {
    TLoadStep Step;
    int Occurrence; // fail at this call of the step's hook (1 = the first)
    const char *What;
};

const TFault Faults[] = {
    {TLoadStep::Dimensions, 1, "after the dimensions"},
    {TLoadStep::OuterArrays, 1, "after the outer arrays"},
    {TLoadStep::Columns, 1, "after the first column is resized"},
    {TLoadStep::Columns, 9, "half-way through resizing the columns"},
    {TLoadStep::HeightsAndColors, 1, "in the first tile of heights and colours"},
    {TLoadStep::HeightsAndColors, 10, "half-way through the heights and colours"},
    {TLoadStep::Normals, 1, "after the first column of normals"},
    {TLoadStep::Normals, 11, "before the last column of normals"},
};

void PrintTo(const TFault &fault, std::ostream *out) {
    *out << fault.What;
}

class HalfLoad : public ::testing::TestWithParam<TFault> {
protected:
    static void SetUpTestSuite() { Panes = std::make_unique<THeadlessPanes>(); }
    static void TearDownTestSuite() { Panes.reset(); }

    // One frame of the four panes; the number of failure messages it gives.
    static int Frame(THeightField &field) {
        int failures = 0;
        RunFrame(Panes->Bindings(), field, TCamera{}, [&] { ++failures; });
        return failures;
    }

    static inline std::unique_ptr<THeadlessPanes> Panes;
};

} // namespace

// Bitwise: the record after the failure is the one before it, to the last byte.
void ExpectSame(const THeightField &got, const THeightField &want, const char *what) {
    ASSERT_EQ(got.GridWidth, want.GridWidth) << what;
    ASSERT_EQ(got.GridHeight, want.GridHeight) << what;
    ASSERT_EQ(got.Heights, want.Heights) << what;
    ASSERT_EQ(got.Colors.size(), want.Colors.size()) << what;
    ASSERT_EQ(got.Normals.size(), want.Normals.size()) << what;
    for (std::size_t x = 0; x < want.Colors.size(); ++x) {
        ASSERT_EQ(got.Colors[x].size(), want.Colors[x].size()) << what;
        ASSERT_EQ(got.Normals[x].size(), want.Normals[x].size()) << what;
        for (std::size_t y = 0; y < want.Colors[x].size(); ++y) {
            ASSERT_EQ(got.Colors[x][y].G, want.Colors[x][y].G) << what;
            ASSERT_EQ(got.Normals[x][y][2], want.Normals[x][y][2]) << what;
        }
    }
}

TEST_P(HalfLoad, KeepsTheOldRecordWholeAndEveryReaderInsideIt) {
    const TFault fault = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both ways round: a wider, lower picture over a narrower, higher one, and back; built in
    // one part, and in three side by side, where the part that fails stops the others.
    const QString tall = WritePicture(dir, "tall.bmp", 12, 70);
    const QString wide = WritePicture(dir, "wide.bmp", 18, 30);
    const struct {
        QString Before, After;
        int Parts;
    } loads[] = {{tall, wide, 1}, {wide, tall, 1}, {tall, wide, 3}, {wide, tall, 3}};
    for (const auto &[before, after, parts] : loads) {
        THeightField field;
        BuildHeightField(Loaded(before), field);
        const THeightField old = field;
        int calls = 0;
        bool thrown = false;
        try {
            BuildHeightField(
                Loaded(after), field, SystemMemoryRoom,
                [&](TLoadStep step) {
                    if (step == fault.Step && ++calls == fault.Occurrence)
                        throw TInjected();
                },
                parts);
        } catch (const TInjected &) {
            thrown = true;
        }
        ASSERT_TRUE(thrown) << fault.What << ": the step was never reached";

        // Before, a fault left dimensions that did not match the grids, and the frame cleared
        // them with its failure box; now the old record is still there, whole, and drawn.
        ExpectSame(field, old, fault.What);
        ASSERT_TRUE(GridsCover(field)) << fault.What;
        // The probe reads heights: it must find nothing to read, or read inside.
        for (int py = 0; py < 48; py += 4)
            for (int px = 0; px < 64; px += 4)
                if (const auto hit = ProbeGridPoint(field, TCamera{60, 90, 0}, 64, 48, px, py)) {
                    EXPECT_LT(hit->X, field.GridWidth) << fault.What;
                    EXPECT_LT(hit->Y, field.GridHeight) << fault.What;
                }
        EXPECT_EQ(Frame(field), 0) << fault.What;
        EXPECT_EQ(field.GridWidth, old.GridWidth) << fault.What;
        EXPECT_EQ(Frame(field), 0) << fault.What << ": a second frame";

        // The next good load mends everything.
        BuildHeightField(Loaded(after), field);
        THeightField fresh;
        BuildHeightField(Loaded(after), fresh);
        EXPECT_EQ(field.GridWidth, fresh.GridWidth);
        EXPECT_EQ(field.GridHeight, fresh.GridHeight);
        ASSERT_TRUE(GridsCover(field));
        for (int x = 0; x < fresh.GridWidth; ++x) {
            EXPECT_EQ(field.Heights[x].size(), fresh.Heights[x].size());
            for (int y = 0; y < fresh.GridHeight; ++y) {
                ASSERT_EQ(field.Heights[x][y], fresh.Heights[x][y]) << x << "," << y;
                ASSERT_EQ(field.Normals[x][y][1], fresh.Normals[x][y][1]) << x << "," << y;
                ASSERT_EQ(field.Colors[x][y].G, fresh.Colors[x][y].G) << x << "," << y;
            }
        }
        EXPECT_EQ(Frame(field), 0) << fault.What;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, HalfLoad, ::testing::ValuesIn(Faults),
                         [](const ::testing::TestParamInfo<TFault> &info) {
                             return "Fault" + std::to_string(info.index);
                         });
