/*
 * Writes a mesh as a binary STL: an 84-byte header holding a title and the triangle count, then 50
 * bytes for each triangle, all through one sink. The count is taken from CountMesh and written
 * first, so the triangles that follow have to add up to it. A reduced mesh goes out one triangle
 * at a time from its own point list, while a full grid is made in runs of columns that hold two
 * columns of points at once. For a solid, the triangles that close it come last, since they are
 * built from a ring of corners.
 */
#include "MeshParts.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace dizerivuz {

namespace {

// Normal, three corners, and the attribute count that no reader uses.
constexpr std::size_t TriangleBytes = 12 * 4 + 2;

// The unit normal of the triangle's own plane, by the right-hand rule over its corners.
void FacetNormal(const float *a, const float *b, const float *c, float (&normal)[3]) {
    // The corners are widened to double before subtracting, so the small edges of a fine grid do
    // not lose digits to float arithmetic.
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    // With a = (0, 0, 0), b = (1, 0, 0) and c = (0, 1, 0) this gives (0, 0, 1); swapping two
    // corners turns the normal round.
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Corners on one line have no normal: they get (0, 0, 0) instead of a division by zero.
    const double scale = length > 0 ? 1 / length : 0;
    for (int k = 0; k < 3; ++k)
        normal[k] = static_cast<float>(n[k] * scale);
}

// Fills exactly TriangleBytes from to, which the caller must have room for, and returns the
// position just after them.
char *PutTriangle(char *to, const float (&a)[3], const float (&b)[3], const float (&c)[3]) {
    float normal[3];
    FacetNormal(a, b, c, normal);
    to = mesh::PutFloats(to, normal);
    to = mesh::PutFloats(to, a);
    to = mesh::PutFloats(to, b);
    to = mesh::PutFloats(to, c);
    *to++ = 0;
    *to++ = 0;
    return to;
}

// A reduced mesh's triangles, then the walls and base that close it.
void WriteReduced(mesh::TSink &sink, const TMeshContent &mesh) {
    const TReliefSurface &surface = mesh.Surface;
    const TReducedMesh &reduced = *mesh.Reduced;
    // Kept in the order of reduced.Points, because the triangles' indices refer to that order.
    std::vector<TSurfacePoint> points;
    points.reserve(reduced.Points.size());
    for (const TGridPoint &p : reduced.Points)
        points.push_back(surface.ReadPoint(p.Column, p.Row));
    const auto put = [&](const float(&a)[3], const float(&b)[3], const float(&c)[3]) {
        sink.Advance(PutTriangle(sink.Room(TriangleBytes), a, b, c));
    };
    for (const auto &t : reduced.Triangles)
        put(points[t[0]].Position, points[t[1]].Position, points[t[2]].Position);
    if (mesh.Shape != TMeshShape::Solid)
        return;
    const mesh::TSolidRing ring(surface, reduced);
    for (int i = 0; i < ring.Size(); ++i)
        for (const auto &t : mesh::ClosingTriangles(i, ring.Size()))
            put(ring.Corner(t[0]).Position, ring.Corner(t[1]).Position, ring.Corner(t[2]).Position);
}

} // namespace

QString WriteStl(QIODevice &device, const TMeshContent &mesh) {
    const TReliefSurface &surface = mesh.Surface;
    const mesh::TMeshCounts counts = mesh::CountMesh(mesh);
    // The header's count field has 32 bits. Checking before the sink exists means a refused mesh
    // writes nothing.
    if (counts.Triangles > std::numeric_limits<std::uint32_t>::max())
        return QStringLiteral("too many triangles for an STL file");

    mesh::TSink sink(device);
    // The title, cut to the header's 80 bytes, does not begin with "solid", which would mark a
    // text STL.
    char header[80 + 4] = {};
    const QByteArray title = mesh::MeshTitle(counts).toLatin1().left(80);
    std::memcpy(header, title.constData(), static_cast<std::size_t>(title.size()));
    mesh::PutU32(header + 80, static_cast<std::uint32_t>(counts.Triangles));
    sink.Put(header, sizeof header);
    // An empty surface ends at the header; going on would turn rows - 1 into a huge unsigned size
    // below.
    if (surface.Empty())
        return sink.Finish();
    if (mesh.Reduced) {
        WriteReduced(sink, mesh);
        return sink.Finish();
    }

    // A part makes the cells of a run of columns, reading each column of the run and the one
    // after it once.
    const int columns = surface.Columns();
    const int rows = surface.Rows();
    std::optional<mesh::TSolidRing> ring;
    if (counts.Solid)
        ring.emplace(surface);
    const mesh::TCellTriangles &cell = mesh::CellTriangles(counts.Solid);
    // A column of cells has rows - 1 cells of two triangles each: 3 rows make 2 * 2 * 50 = 200
    // bytes.
    const std::size_t columnBytes = 2 * static_cast<std::size_t>(rows - 1) * TriangleBytes;
    const mesh::TColumnRuns runs = mesh::SplitColumns(columns - 1, columnBytes);
    mesh::WriteParts(sink, surface, runs, runs.Span * columnBytes,
                     [&](int i, char *to, const mesh::TColumnPair &scratch) {
                         TSurfacePoint *here = scratch[0], *next = scratch[1];
                         surface.ReadColumnPositions(runs.First(i), here);
                         // At the top of each turn, here holds column c.
                         for (int c = runs.First(i); c < runs.End(i); ++c) {
                             surface.ReadColumnPositions(c + 1, next);
                             if (ring) {
                                 ring->Take(c, here);
                                 // No turn starts at the last column, so the turn before it hands
                                 // that one over too: with 4 columns, c stops at 2 and takes both
                                 // 2 and 3.
                                 if (c + 1 == columns - 1)
                                     ring->Take(c + 1, next);
                             }
                             const TSurfacePoint *pair[2] = {here, next};
                             for (int r = 0; r + 1 < rows; ++r)
                                 for (const auto &t : cell) {
                                     const auto at =
                                         [&](const mesh::TStep &s) -> const float(&)[3] {
                                         return pair[s.Column][r + s.Row].Position;
                                     };
                                     to = PutTriangle(to, at(t[0]), at(t[1]), at(t[2]));
                                 }
                             // Only the pointers change places, so the column just read serves as
                             // the left side of the next cells.
                             std::swap(here, next);
                         }
                         return to;
                     });
    // The ring has all its columns only after the parts are done.
    if (ring && !sink.Failed())
        for (int i = 0; i < ring->Size(); ++i)
            for (const auto &t : mesh::ClosingTriangles(i, ring->Size()))
                sink.Advance(PutTriangle(sink.Room(TriangleBytes), ring->Corner(t[0]).Position,
                                         ring->Corner(t[1]).Position, ring->Corner(t[2]).Position));
    return sink.Finish();
}

} // namespace dizerivuz
