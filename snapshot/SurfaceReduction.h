#pragma once

#include "ReliefSurface.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dizerivuz {

// A surface point by its surface column and row.
struct TGridPoint {
    int Column, Row;
    friend bool operator==(const TGridPoint &, const TGridPoint &) = default;
};

// A triangulation of the whole surface on some of its points, every drawn point within an error
// of it measured along the height.
struct TReducedMesh {
    std::vector<TGridPoint> Points; // in column order, each column's rows rising
    // Indices into Points, each triangle facing up (anticlockwise seen from above).
    std::vector<std::array<std::uint32_t, 3>> Triangles;
    float Lowest = 0;    // the lowest drawn height of all the surface's points, kept or not
    double MaxError = 0; // the bound asked for
};

// Greedy insertion (Garland and Heckbert, "Fast Polygonal Approximation of Terrains and Height
// Fields", 1995): from the surface's two corner triangles, the point farthest from the mesh is
// added, and the mesh kept Delaunay, until no point lies more than maxError (> 0, height units)
// from it. Each triangle keeps its own farthest point, found by scanning the points it covers
// when it is made; a heap of those beyond the bound gives the worst. The surface must not be
// empty.
TReducedMesh ReduceSurface(const TReliefSurface &surface, double maxError);

} // namespace dizerivuz
