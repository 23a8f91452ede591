#include "HeightField.h"

#include <algorithm>

namespace dizerivuz {

namespace {

template <class T> bool Covers(const TGrid<T> &grid, std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0 || grid.size() < static_cast<std::size_t>(width))
        return false;
    for (std::int32_t x = 0; x < width; ++x)
        if (grid[x].size() < static_cast<std::size_t>(height))
            return false;
    return true;
}

// What malloc keeps beside each block, on top of the vector object itself.
constexpr std::uint64_t BlockOverhead = 16;

} // namespace

std::uint64_t GridBytes(std::int64_t width, std::int64_t height) {
    // With a 16-byte Extended this is 16 + 48 + 12 = 76 bytes.
    const std::uint64_t perPixel = sizeof(Extended) + sizeof(TNormal) + sizeof(TVertexColor);
    const std::uint64_t perColumn = 3 * (sizeof(std::vector<int>) + BlockOverhead);
    return static_cast<std::uint64_t>(width) *
           (static_cast<std::uint64_t>(height) * perPixel + perColumn);
}

bool GridsCover(const THeightField &field) {
    return Covers(field.Heights, field.GridWidth, field.GridHeight) &&
           Covers(field.Normals, field.GridWidth, field.GridHeight) &&
           Covers(field.Colors, field.GridWidth, field.GridHeight);
}

void ReleaseGrids(THeightField &field) {
    // Swapping with an empty temporary gives the storage back at once; clear() would keep the
    // outer array's capacity.
    TGrid<Extended>().swap(field.Heights);
    TGrid<TVertexColor>().swap(field.Colors);
    TGrid<TNormal>().swap(field.Normals);
}

std::uint8_t ColorByte(float component) {
    if (!(component >= 0.0f)) // NaN as well
        return 0;
    // A component made from byte b lies within a few units in the last place of b / 255.
    return static_cast<std::uint8_t>(std::min(component, 1.0f) * 255.0f + 0.5f);
}

} // namespace dizerivuz
