#pragma once

#include "FrameValues.h"
#include "HeightField.h"

#include <cstdint>

namespace dizerivuz {

// One point of the surface as the panes send it to GL: model coordinates and normal as the same
// single-precision values, the colour as 8-bit RGB.
struct TSurfacePoint {
    float Position[3];
    float Normal[3];
    std::uint8_t Color[3];
};

// The relief's surface exactly as the panes draw it, read from the record without a copy. Its
// points are those of grid columns 2 to GridWidth - 1 and rows 2 to GridHeight - 1, numbered here
// from 0 as surface columns c and rows r. Cell (c, r) is split along its diagonal into the
// triangles (c, r) (c + 1, r) (c + 1, r + 1) and (c, r) (c, r + 1) (c + 1, r + 1), in that order
// and winding as drawn: the first faces down, the second up.
class TReliefSurface {
public:
    // Empty for a record too small to draw. Throws std::runtime_error when the dimensions do not
    // match the grids, as the drawing does. With a height scale other than 1 the heights are as
    // the viewer draws them at that scale, (height - bias) * scale, and each normal is the unit
    // normal of the scaled surface.
    explicit TReliefSurface(const THeightField &field, double heightScale = 1);

    bool Empty() const { return ColumnCount == 0; }
    int Columns() const { return ColumnCount; }
    int Rows() const { return RowCount; }
    std::uint64_t Points() const {
        return static_cast<std::uint64_t>(ColumnCount) * static_cast<std::uint64_t>(RowCount);
    }
    std::uint64_t Triangles() const;

    // The points of surface column c, rows 0 to Rows() - 1, into `points`.
    void ReadColumn(int c, TSurfacePoint *points) const;
    // The same with only the positions set: the record's normals and colours are not read.
    void ReadColumnPositions(int c, TSurfacePoint *points) const;
    TSurfacePoint ReadPoint(int c, int r) const;
    // The point over the model origin (X = 0, Z = 0), which lies inside the surface.
    TSurfacePoint ReadOriginPoint() const;

private:
    template <bool All> void ReadRows(int c, int firstRow, int count, TSurfacePoint *points) const;
    void ScaleNormal(float (&normal)[3]) const;

    const THeightField &Field;
    TFrameCenter Center;
    double HeightScale;
    int ColumnCount = 0;
    int RowCount = 0;
};

// A colour component of the record, from 0 to 1, as the byte it was made from.
std::uint8_t ColorByte(float component);

} // namespace dizerivuz
