#include "HeightField.h"
#include "Records.h"

#include <gtest/gtest.h>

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
