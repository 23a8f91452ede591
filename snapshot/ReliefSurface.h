#pragma once

#include "FrameValues.h"
#include "HeightField.h"

#include <cstdint>
#include <optional>

namespace dizerivuz {

// One point of the surface as the panes send it to GL: model coordinates and normal as the same
// single-precision values, the colour as 8-bit RGB. In millimetres the position and the normal
// are those of the printed relief instead.
struct TSurfacePoint {
    float Position[3];
    float Normal[3];
    std::uint8_t Color[3];
};

// The relief in millimetres for printing, Z up: the surface spans x from 0 and y from 0 (the
// picture's top row at the largest y, so that it reads from above), and a height h stands at
// z = Base + h / LargestHeight * Height; a solid's bottom lies on z = 0.
struct TMillimetres {
    std::optional<double> Size;   // the longer side of the surface; a pixel a millimetre without it
    std::optional<double> Height; // of a height of LargestHeight; the scale across without it
    std::optional<double> Base;   // the solid's base; DefaultBase without it, 0 for a surface
    static constexpr double DefaultBase = 2;
};

// The relief's surface exactly as the panes draw it, read from the record without a copy. Its
// points are those of grid columns 2 to GridWidth - 1 and rows 2 to GridHeight - 1, numbered here
// from 0 as surface columns c and rows r. Cell (c, r) is split along its diagonal into the
// triangles (c, r) (c + 1, r) (c + 1, r + 1) and (c, r) (c, r + 1) (c + 1, r + 1), in that order
// and winding as drawn: the first faces down, the second up.
class TReliefSurface {
public:
    // Empty for a record too small to draw. Throws std::runtime_error when the dimensions do not
    // match the grids, as the drawing does. With millimetres, for a solid or not, every point is
    // placed in them. As drawn, a height scale other than 1 gives the heights the viewer draws at
    // that scale, (height - bias) * scale, and each point the unit normal of the scaled surface;
    // millimetres have their own height.
    explicit TReliefSurface(const THeightField &field,
                            const std::optional<TMillimetres> &millimetres = std::nullopt,
                            bool solid = false, double heightScale = 1);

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
    // The heights of surface column c as drawn (Y, in height units): at the height scale, as the
    // points are; in millimetres, unscaled.
    void ReadColumnHeights(int c, float *heights) const;
    TSurfacePoint ReadPoint(int c, int r) const;
    // The point over the model origin (X = 0, Z = 0), which lies inside the surface.
    TSurfacePoint ReadOriginPoint() const;

    // The axis of the positions that points up: 1 (Y) as drawn, 2 (Z) in millimetres.
    int UpAxis() const { return Millimetres ? 2 : 1; }
    // Where a solid's base lies on the up axis, for the lowest point's value on it: a whole
    // number, exact in single precision, one to two units below as drawn; 0 in millimetres.
    float BaseLevel(float lowest) const;

private:
    template <bool All> void ReadRows(int c, int firstRow, int count, TSurfacePoint *points) const;
    void ScaleNormal(float (&normal)[3]) const;
    template <bool All>
    void ReadRowsInMillimetres(int c, int firstRow, int count, TSurfacePoint *points) const;

    // Millimetres a unit across, a unit of height, and at height 0.
    struct TScales {
        double Across, Up, Base;
    };

    const THeightField &Field;
    TFrameCenter Center;
    double HeightScale;
    int ColumnCount = 0;
    int RowCount = 0;
    std::optional<TScales> Millimetres;
};

} // namespace dizerivuz
