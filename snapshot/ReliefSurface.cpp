#include "ReliefSurface.h"

#include "FrameCycle.h"
#include "ModelSpace.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace dizerivuz {

TReliefSurface::TReliefSurface(const THeightField &field, double heightScale)
    : Field(field), Center(FrameCenter(field)), HeightScale(heightScale) {
    if (!DrawsRelief(field))
        return;
    if (!GridsCover(field))
        throw std::runtime_error("height-field dimensions do not match its grids");
    ColumnCount = field.GridWidth - FirstDrawn;
    RowCount = field.GridHeight - FirstDrawn;
}

std::uint64_t TReliefSurface::Triangles() const {
    if (Empty())
        return 0;
    return 2 * static_cast<std::uint64_t>(ColumnCount - 1) *
           static_cast<std::uint64_t>(RowCount - 1);
}

// The one place that turns grid points into what the panes send, through model space's own
// conversions, which the drawing modes use.
template <bool All>
void TReliefSurface::ReadRows(int c, int firstRow, int count, TSurfacePoint *points) const {
    const int x = c + FirstDrawn;
    const Extended *heights = Field.Heights[x].data();
    [[maybe_unused]] const TNormal *normals = Field.Normals[x].data();
    [[maybe_unused]] const TVertexColor *colors = Field.Colors[x].data();
    const float modelX = ModelX(x, Center);
    const double bias = Center.HeightBias;
    for (int r = firstRow; r < firstRow + count; ++r) {
        const int y = r + FirstDrawn;
        TSurfacePoint &p = points[r - firstRow];
        p.Position[0] = modelX;
        p.Position[1] = ModelY(heights[y], bias);
        p.Position[2] = ModelZ(y, Center);
        if (HeightScale != 1)
            p.Position[1] = static_cast<float>(p.Position[1] * HeightScale);
        if constexpr (All) {
            ModelNormal(normals[y], p.Normal);
            if (HeightScale != 1)
                ScaleNormal(p.Normal);
            p.Color[0] = ColorByte(colors[y].R);
            p.Color[1] = ColorByte(colors[y].G);
            p.Color[2] = ColorByte(colors[y].B);
        }
    }
}

void TReliefSurface::ReadColumn(int c, TSurfacePoint *points) const {
    ReadRows<true>(c, 0, RowCount, points);
}

void TReliefSurface::ReadColumnPositions(int c, TSurfacePoint *points) const {
    ReadRows<false>(c, 0, RowCount, points);
}

void TReliefSurface::ScaleNormal(float (&normal)[3]) const {
    // Heights scaled by s turn a normal (x, y, z) into one along (x, y / s, z).
    const double x = normal[0], y = normal[1] / HeightScale, z = normal[2];
    const double length = std::sqrt(x * x + y * y + z * z);
    normal[0] = static_cast<float>(x / length);
    normal[1] = static_cast<float>(y / length);
    normal[2] = static_cast<float>(z / length);
}

TSurfacePoint TReliefSurface::ReadPoint(int c, int r) const {
    TSurfacePoint point;
    ReadRows<true>(c, r, 1, &point);
    return point;
}

TSurfacePoint TReliefSurface::ReadOriginPoint() const {
    return ReadPoint(Center.CenterX - FirstDrawn, Center.CenterZ - FirstDrawn);
}

std::uint8_t ColorByte(float component) {
    // Rounded to nearest; a component made from byte b lies within a few units in the last
    // place of b / 255.
    return static_cast<std::uint8_t>(std::clamp(component, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace dizerivuz
