// A load that fails half-way leaves dimensions that no longer match the grids. Every reader of
// the record must then report a drawing failure or draw nothing, and never read outside the
// grids (the sanitizer build turns such a read into a failure).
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

TEST_P(HalfLoad, EveryReaderStaysInsideTheGrids) {
    const TFault fault = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both ways round: a wider, lower picture over a narrower, higher one, and back.
    const std::pair<QString, QString> loads[] = {
        {WritePicture(dir, "tall.bmp", 12, 70), WritePicture(dir, "wide.bmp", 18, 30)},
        {WritePicture(dir, "wide2.bmp", 18, 30), WritePicture(dir, "tall2.bmp", 12, 70)},
    };
    for (const auto &[before, after] : loads) {
        THeightField field;
        BuildHeightField(Loaded(before), field);
        int calls = 0;
        bool thrown = false;
        try {
            BuildHeightField(Loaded(after), field, SystemAvailableMemory, [&](TLoadStep step) {
                if (step == fault.Step && ++calls == fault.Occurrence)
                    throw TInjected();
            });
        } catch (const TInjected &) {
            thrown = true;
        }
        ASSERT_TRUE(thrown) << fault.What << ": the step was never reached";

        const bool covered = GridsCover(field);
        // The probe reads heights: it must find nothing to read, or read inside.
        for (int py = 0; py < 48; py += 4)
            for (int px = 0; px < 64; px += 4)
                (void)ProbeGridPoint(field, TCamera{60, 90, 0}, 64, 48, px, py);
        if (!covered) {
            EXPECT_THROW(NormalPass(field), std::out_of_range) << fault.What;
        }

        const int failures = Frame(field);
        EXPECT_EQ(failures, covered ? 0 : 1) << fault.What;
        if (!covered) {
            EXPECT_EQ(field.GridWidth, 0) << fault.What;
            EXPECT_EQ(field.GridHeight, 0) << fault.What;
        }
        EXPECT_EQ(Frame(field), 0) << fault.What << ": a second frame reports again";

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
