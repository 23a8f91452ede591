#pragma once

#include <cstdint>
#include <vector>

namespace dizerivuz {

// x87 extended precision: 64-bit mantissa, 16 bytes in memory on x86-64.
using Extended = long double;

// A surface normal; components are numbered 1 to 3 (X, Y, Z) as in the rest of the program.
struct TNormal {
    Extended Items[3];

    Extended &operator[](int component) { return Items[component - 1]; }
    const Extended &operator[](int component) const { return Items[component - 1]; }
};

struct TVertexColor {
    float R;
    float G;
    float B;
};

// The height of a white pixel, the largest there is: a tenth of the mean of 255, 255 and 255 (and
// the same from 65535 in each of 16 bits, over 2570 where bytes are over 10).
inline constexpr double LargestHeight = 25.5;

// A colour component of the record, from 0 to 1, as the byte it was made from (rounded to
// nearest); anything outside gives the nearest end, NaN gives 0.
std::uint8_t ColorByte(float component);

// Indexed [x][y]: an outer array of columns, each column contiguous.
template <class T> using TGrid = std::vector<std::vector<T>>;

// The one description of the relief. States: empty (dimensions 0, no columns), loaded
// (dimensions match the grids) and cleared (dimensions 0 after a drawing failure, grids kept).
// The dimensions and the grids are written in separate steps, so a reader must never trust the
// dimensions alone: see GridsCover().
struct THeightField {
    std::int32_t GridHeight = 0;
    std::int32_t GridWidth = 0;
    TGrid<Extended> Heights;
    TGrid<TNormal> Normals;
    TGrid<TVertexColor> Colors;
};

// True when every grid really holds GridWidth columns of at least GridHeight elements, so that
// any index inside the dimensions is safe to read. Costs one look at each column.
bool GridsCover(const THeightField &field);

// Bytes the three grids need for a picture of this size, with each column's own overhead.
std::uint64_t GridBytes(std::int64_t width, std::int64_t height);

// Frees every grid, in the order heights, colours, normals.
void ReleaseGrids(THeightField &field);

} // namespace dizerivuz
