// A load that fails half-way, at any of its steps, builds its record aside: the record already
// there stays whole and is drawn as before, every reader stays inside its grids (the sanitizer
// build turns a read outside into a failure), and the next good load replaces it.
#include "HeadlessPanes.h"
#include "Loader.h"
#include "Probe.h"
#include "Records.h"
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

        // The old record is still there, whole, and drawn without a failure box.
        // Bit for bit: the record after the failure is the one before it.
        ASSERT_EQ(RecordDifference(field, old), std::nullopt) << fault.What;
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
        ASSERT_EQ(RecordDifference(field, fresh), std::nullopt) << fault.What;
        EXPECT_EQ(Frame(field), 0) << fault.What;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, HalfLoad, ::testing::ValuesIn(Faults),
                         [](const ::testing::TestParamInfo<TFault> &info) {
                             return "Fault" + std::to_string(info.index);
                         });
