#include "HeightField.h"
#include "Records.h"

#include <gtest/gtest.h>

#include <limits>

using namespace dizerivuz;

namespace {} // namespace

TEST(GridsCover, MatchingAndEmptyRecordsAreSafe) {
    EXPECT_TRUE(GridsCover(THeightField{}));
    EXPECT_TRUE(GridsCover(SizedRecord(7, 3)));
}

TEST(GridsCover, DimensionsAheadOfTheGridsAreCaught) {
    struct Case {
        const char *what;
        void (*spoil)(THeightField &);
    };
    const Case cases[] = {
        {"wider than the heights", [](THeightField &f) { f.Heights.pop_back(); }},
        {"one short colour column", [](THeightField &f) { f.Colors[6].pop_back(); }},
        {"one short normal column", [](THeightField &f) { f.Normals[0].clear(); }},
        {"new dimensions, old grids", [](THeightField &f) { f.GridHeight = 4; }},
        {"negative width", [](THeightField &f) { f.GridWidth = -1; }},
    };
    for (const Case &c : cases) {
        THeightField field = SizedRecord(7, 3);
        c.spoil(field);
        EXPECT_FALSE(GridsCover(field)) << c.what;
    }
}

TEST(ReleaseGrids, LeavesNoColumns) {
    THeightField field = SizedRecord(4, 4);
    ReleaseGrids(field);
    EXPECT_TRUE(field.Heights.empty());
    EXPECT_TRUE(field.Normals.empty());
    EXPECT_TRUE(field.Colors.empty());
}

// Every byte comes back from the component the load made of it; what no load makes (NaN,
// outside 0 to 1) gives the nearest byte, NaN 0, in the probe's tip and a mesh's colours alike.
TEST(ColorByte, GivesBackTheByteAComponentWasMadeOf) {
    for (int b = 0; b <= 255; ++b)
        EXPECT_EQ(ColorByte(static_cast<float>(b / 255.0)), b);
    const struct {
        float Component;
        int Byte;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {-0.5f, 0},
        {1.5f, 255},
        {std::numeric_limits<float>::infinity(), 255},
        {0.5f / 255, 1},
        {0.49f / 255, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ColorByte(c.Component), c.Byte) << c.Component;
}
