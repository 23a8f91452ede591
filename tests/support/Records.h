#pragma once

#include "HeightField.h"

namespace dizerivuz {

// A loaded-looking record: dimensions and grids of this size, every value zero.
inline THeightField SizedRecord(int width, int height) {
    THeightField field;
    field.GridWidth = width;
    field.GridHeight = height;
    field.Heights.assign(width, std::vector<Extended>(height));
    field.Normals.assign(width, std::vector<TNormal>(height));
    field.Colors.assign(width, std::vector<TVertexColor>(height));
    return field;
}

} // namespace dizerivuz
