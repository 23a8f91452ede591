/*
 * Turns a record's grid dimensions into the frame's centre and measures the box of the drawn
 * points, rounding each height through the same ModelY as the vertices, so that box and picture
 * agree.
 */
#include "ModelSpace.h"

#include <algorithm>

namespace dizerivuz {

TFrameCenter FrameCenter(const THeightField &field) {
    if (field.GridWidth > 0 && field.GridHeight > 0)
        return {field.GridWidth / 2, field.GridHeight / 2, 12};
    return {};
}

TModelBox DrawnBox(const THeightField &field) {
    const TFrameCenter center = FrameCenter(field);
    const double bias = center.HeightBias;
    // Reads column 2, row 2 unconditionally, so the grids must have at least three columns and
    // rows.
    float low = ModelY(field.Heights[FirstDrawn][FirstDrawn], bias);
    float high = low;
    for (int x = FirstDrawn; x < field.GridWidth; ++x)
        for (int y = FirstDrawn; y < field.GridHeight; ++y) {
            const float height = ModelY(field.Heights[x][y], bias);
            low = std::min(low, height);
            high = std::max(high, height);
        }
    return {{ModelX(FirstDrawn, center), low, ModelZ(FirstDrawn, center)},
            {ModelX(field.GridWidth - 1, center), high, ModelZ(field.GridHeight - 1, center)}};
}

} // namespace dizerivuz
