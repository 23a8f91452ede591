#include "ReliefSurface.h"

#include "DrawModes.h"

#include <algorithm>
#include <stdexcept>

namespace dizerivuz {

namespace {

// Grid column and row of surface column and row 0: the cells the panes draw start there.
constexpr int FirstDrawn = 2;

} // namespace

TReliefSurface::TReliefSurface(const THeightField &field)
    : Field(field), Center(FrameCenter(field)) {
    if (TooSmallToDraw(field))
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

// The one place that turns grid points into what the panes send, through the drawing code's own
// conversions.
template <bool All>
void TReliefSurface::ReadRows(int c, int firstRow, int count, TSurfacePoint *points) const {
    const drawmodes::TColumn column = drawmodes::Column(Field, c + FirstDrawn, Center.CenterX);
    const double bias = Center.HeightBias;
    for (int r = firstRow; r < firstRow + count; ++r) {
        const int y = r + FirstDrawn;
        drawmodes::TConverted<All> converted;
        drawmodes::Convert(converted, column, y, bias);
        TSurfacePoint &p = points[r - firstRow];
        p.Position[0] = column.X;
        p.Position[1] = converted.Height;
        p.Position[2] = static_cast<GLfloat>(y - Center.CenterZ);
        if constexpr (All) {
            std::copy_n(converted.Normal, 3, p.Normal);
            const TVertexColor &color = column.Colors[y];
            p.Color[0] = ColorByte(color.R);
            p.Color[1] = ColorByte(color.G);
            p.Color[2] = ColorByte(color.B);
        }
    }
}

void TReliefSurface::ReadColumn(int c, TSurfacePoint *points) const {
    ReadRows<true>(c, 0, RowCount, points);
}

void TReliefSurface::ReadColumnPositions(int c, TSurfacePoint *points) const {
    ReadRows<false>(c, 0, RowCount, points);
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
