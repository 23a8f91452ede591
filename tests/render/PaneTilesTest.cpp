#include "PaneTiles.h"

#include <gtest/gtest.h>

namespace dizerivuz {
namespace {

// The window's Panel3 and a snapshot's frame alike: the left and top panes take the halves
// rounded down, the others the rest.
TEST(PaneTiles, HalvesRoundDownForTheLeftAndTopPanes) {
    struct TCase {
        int Width, Height;
        std::array<TTile, 4> Tiles;
    };
    const TCase cases[] = {
        {1280,
         960,
         {{{0, 0, 640, 480}, {640, 0, 640, 480}, {0, 480, 640, 480}, {640, 480, 640, 480}}}},
        {25, 31, {{{0, 0, 12, 15}, {12, 0, 13, 15}, {0, 15, 12, 16}, {12, 15, 13, 16}}}},
        // The stored layout: Panel3 493 wide in a client area 439 high.
        {493,
         439,
         {{{0, 0, 246, 219}, {246, 0, 247, 219}, {0, 219, 246, 220}, {246, 219, 247, 220}}}},
        {1, 1, {{{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 1, 1}}}},
        {0, 0, {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(PaneTiles(c.Width, c.Height), c.Tiles) << c.Width << "x" << c.Height;
}

} // namespace
} // namespace dizerivuz
