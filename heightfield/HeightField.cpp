#include "HeightField.h"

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

} // namespace

bool GridsCover(const THeightField &field) {
    return Covers(field.Heights, field.GridWidth, field.GridHeight) &&
           Covers(field.Normals, field.GridWidth, field.GridHeight) &&
           Covers(field.Colors, field.GridWidth, field.GridHeight);
}

void ReleaseGrids(THeightField &field) {
    TGrid<Extended>().swap(field.Heights);
    TGrid<TVertexColor>().swap(field.Colors);
    TGrid<TNormal>().swap(field.Normals);
}

} // namespace dizerivuz
