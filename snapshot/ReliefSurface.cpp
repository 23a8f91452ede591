#include "ReliefSurface.h"

#include "FrameCycle.h"
#include "ModelSpace.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace dizerivuz {

TReliefSurface::TReliefSurface(const THeightField &field,
                               const std::optional<TMillimetres> &millimetres, bool solid,
                               double heightScale)
    : Field(field), Center(FrameCenter(field)), HeightScale(heightScale) {
    if (!DrawsRelief(field))
        return;
    if (!GridsCover(field))
        throw std::runtime_error("height-field dimensions do not match its grids");
    ColumnCount = field.GridWidth - FirstDrawn;
    RowCount = field.GridHeight - FirstDrawn;
    if (millimetres) {
        const int longer = std::max(ColumnCount, RowCount) - 1;
        const double across = millimetres->Size ? *millimetres->Size / longer : 1.0;
        const double up = millimetres->Height ? *millimetres->Height / LargestHeight : across;
        const double base = millimetres->Base.value_or(solid ? TMillimetres::DefaultBase : 0.0);
        Millimetres = TScales{across, up, base};
    }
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

// The same points in millimetres: positions from the grid place and the record's height, the
// normal turned to Z up and scaled as the surface is, then made unit length again.
template <bool All>
void TReliefSurface::ReadRowsInMillimetres(int c, int firstRow, int count,
                                           TSurfacePoint *points) const {
    const int x = c + FirstDrawn;
    const Extended *heights = Field.Heights[x].data();
    [[maybe_unused]] const TNormal *normals = Field.Normals[x].data();
    [[maybe_unused]] const TVertexColor *colors = Field.Colors[x].data();
    const TScales &mm = *Millimetres;
    const float across = static_cast<float>(c * mm.Across);
    for (int r = firstRow; r < firstRow + count; ++r) {
        const int y = r + FirstDrawn;
        TSurfacePoint &p = points[r - firstRow];
        p.Position[0] = across;
        p.Position[1] = static_cast<float>((RowCount - 1 - r) * mm.Across);
        p.Position[2] = static_cast<float>(mm.Base + static_cast<double>(heights[y]) * mm.Up);
        if constexpr (All) {
            float drawn[3];
            ModelNormal(normals[y], drawn);
            const double n[3] = {drawn[0] / mm.Across, -drawn[2] / mm.Across, drawn[1] / mm.Up};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int k = 0; k < 3; ++k)
                p.Normal[k] = length > 0 ? static_cast<float>(n[k] / length) : k == 2 ? 1.0f : 0.0f;
            p.Color[0] = ColorByte(colors[y].R);
            p.Color[1] = ColorByte(colors[y].G);
            p.Color[2] = ColorByte(colors[y].B);
        }
    }
}

void TReliefSurface::ReadColumn(int c, TSurfacePoint *points) const {
    if (Millimetres)
        ReadRowsInMillimetres<true>(c, 0, RowCount, points);
    else
        ReadRows<true>(c, 0, RowCount, points);
}

void TReliefSurface::ReadColumnPositions(int c, TSurfacePoint *points) const {
    if (Millimetres)
        ReadRowsInMillimetres<false>(c, 0, RowCount, points);
    else
        ReadRows<false>(c, 0, RowCount, points);
}

void TReliefSurface::ReadColumnHeights(int c, float *heights) const {
    const Extended *column = Field.Heights[c + FirstDrawn].data() + FirstDrawn;
    const double bias = Center.HeightBias;
    const bool scaled = HeightScale != 1 && !Millimetres;
    for (int r = 0; r < RowCount; ++r) {
        heights[r] = ModelY(column[r], bias);
        if (scaled)
            heights[r] = static_cast<float>(heights[r] * HeightScale);
    }
}

void TReliefSurface::ScaleNormal(float (&normal)[3]) const {
    // Heights scaled by s turn a normal (x, y, z) into one along (x, y / s, z).
    const double x = normal[0], y = normal[1] / HeightScale, z = normal[2];
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0))
        return;
    normal[0] = static_cast<float>(x / length);
    normal[1] = static_cast<float>(y / length);
    normal[2] = static_cast<float>(z / length);
}

TSurfacePoint TReliefSurface::ReadPoint(int c, int r) const {
    TSurfacePoint point;
    if (Millimetres)
        ReadRowsInMillimetres<true>(c, r, 1, &point);
    else
        ReadRows<true>(c, r, 1, &point);
    return point;
}

float TReliefSurface::BaseLevel(float lowest) const {
    return Millimetres ? 0.0f : std::floor(lowest) - 1;
}

TSurfacePoint TReliefSurface::ReadOriginPoint() const {
    return ReadPoint(Center.CenterX - FirstDrawn, Center.CenterZ - FirstDrawn);
}

} // namespace dizerivuz
