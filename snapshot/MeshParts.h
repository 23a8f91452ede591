#pragma once

// What the three mesh writers share: the sink, the parts made side by side, the triangles of a
// cell and the parts that close a surface into a solid.

#include "MeshWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dizerivuz::mesh {

// Collects the small pieces of a file (header, the solid's closing) in a buffer and hands the
// device whole buffers; the bulk comes in parts (WriteParts). After the first refused write
// everything is dropped, and Finish() gives the device's reason.
class TSink {
public:
    explicit TSink(QIODevice &device);

    // Room for at least `bytes` (at most Capacity) at the returned position; Advance() to the end
    // of what was put there.
    char *Room(std::size_t bytes) {
        if (static_cast<std::size_t>(Limit - Next) < bytes)
            Drain();
        return Next;
    }
    void Advance(char *end) { Next = end; }
    void Put(const void *data, std::size_t bytes);
    // Writes what was collected, then `bytes` of `data` as they are.
    void WriteThrough(const char *data, std::size_t bytes);
    bool Failed() const { return Refused; }
    // Hands over the rest; the device's reason when any write was refused, else empty.
    QString Finish();

    static constexpr std::size_t Capacity = 256 * 1024;

private:
    void Drain();
    void Write(const char *data, std::size_t bytes);

    QIODevice &Device;
    std::unique_ptr<char[]> Buffer;
    char *Next;
    char *Limit;
    bool Refused = false;
};

// Little-endian binary fields, as PLY's binary_little_endian and STL have them.
inline char *PutU32(char *to, std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    std::memcpy(to, &value, 4);
    return to + 4;
}
inline char *PutFloat(char *to, float value) {
    return PutU32(to, std::bit_cast<std::uint32_t>(value));
}
inline char *PutFloats(char *to, const float (&values)[3]) {
    for (float v : values)
        to = PutFloat(to, v);
    return to;
}

// Scratch room for the points of two columns, one set a part being made.
using TColumnPair = std::array<TSurfacePoint *, 2>;
// Makes part i at `to`, in at most the bytes WriteParts was given, and returns its end.
using TPartMaker = std::function<char *(int i, char *to, const TColumnPair &scratch)>;

// Columns in runs of Span, each run one part of about 1 MiB, and the helper threads worth
// starting for them.
struct TColumnRuns {
    int Span = 1, Count = 0, Columns = 0;
    unsigned Helpers = 0;
    int First(int i) const { return i * Span; }
    int End(int i) const { return std::min(Columns, (i + 1) * Span); }
};
TColumnRuns SplitColumns(int columns, std::size_t bytesPerColumn);

// Writes the runs' parts in order after what the sink holds, made side by side on the runs'
// helper threads (in turn on this thread when there are none or none can be had) while this
// thread writes the parts already made. A part holds at most `partBytes`; two a helper are held
// at once. Stops at the first refused write.
void WriteParts(TSink &sink, const TReliefSurface &surface, const TColumnRuns &runs,
                std::size_t partBytes, const TPartMaker &make);

// A corner of a cell's triangle, as steps right and down from the cell's first point.
struct TStep {
    int Column, Row;
};
using TCellTriangles = std::array<std::array<TStep, 3>, 2>;

// The two triangles of every cell as drawn, or both facing up (for a solid, with the first
// turned).
inline const TCellTriangles &CellTriangles(bool facingUp) {
    static constexpr TCellTriangles drawn{{{{{0, 0}, {1, 0}, {1, 1}}}, {{{0, 0}, {0, 1}, {1, 1}}}}};
    static constexpr TCellTriangles upward{
        {{{{0, 0}, {1, 1}, {1, 0}}}, {{{0, 0}, {0, 1}, {1, 1}}}}};
    return facingUp ? upward : drawn;
}

// A corner of a triangle that closes the solid: a point of the border ring on the surface, the
// point below it on the base, or the base's centre under the model origin.
struct TSolidCorner {
    enum TKind : std::uint8_t { Top, Base, Centre } Kind;
    int Ring;
};
using TClosingTriangles = std::array<std::array<TSolidCorner, 3>, 3>;

// The triangles below the border edge from ring point i to the next, all facing outward: two of
// the wall and one of the base. The ring runs anticlockwise seen from above.
TClosingTriangles ClosingTriangles(int i, int ringSize);

// The surface's border and its lowest point, for the walls and the base that close it. Ring
// points in order: along the last row (c rising), up the last column (r falling), back along
// row 0 (c falling), down column 0 (r rising); of a reduced mesh, only the points it keeps.
class TSolidRing {
public:
    // The whole grid's ring: its points and the lowest height come in with Take(), column by
    // column, the columns taken on any threads, each once.
    explicit TSolidRing(const TReliefSurface &surface);
    // A reduced mesh's ring, read here.
    TSolidRing(const TReliefSurface &surface, const TReducedMesh &mesh);

    int Size() const { return static_cast<int>(Points.size()); }
    // The whole grid's ring size.
    static std::uint64_t SizeFor(const TReliefSurface &surface);
    // Keeps the ring's points of surface column c and the column's lowest height.
    void Take(int c, const TSurfacePoint *column);

    // Index of a corner's point in a solid's point list: the surface's points (column by column,
    // or the reduced mesh's), then the ring's base points, then the centre.
    std::uint64_t IndexOf(const TSolidCorner &corner) const;

    // Valid once every column was taken: the corner's point, base points facing down.
    TSurfacePoint Corner(const TSolidCorner &corner) const;
    // Where the base lies on the surface's up axis, found once.
    float BaseHeight() const;

private:
    int RingIndex(int c, int r) const;

    const TReliefSurface &Surface;
    int Columns, Rows;
    std::vector<TSurfacePoint> Points;
    std::vector<std::uint64_t> Tops; // the index of each ring point in the point list
    std::uint64_t SurfacePoints;
    std::vector<float> Lowest; // of each column, on the up axis
    mutable std::optional<float> Base;
    TSurfacePoint Origin; // the surface point over the centre
};

// What a mesh holds.
struct TMeshCounts {
    bool Solid; // closed: only a surface that is not empty
    std::uint64_t Ring, Points, Triangles;
    const TReducedMesh *Reduced;
};
TMeshCounts CountMesh(const TMeshContent &mesh);
// What a file's header says it holds.
QString MeshTitle(const TMeshCounts &counts);

// How an indexed format puts one point and one triangle, each in at most its bytes, and whether
// every triangle of the grid is written facing up.
struct TIndexedFormat {
    std::size_t PointBytes;
    std::size_t TriangleBytes;
    char *(*PutPoint)(char *to, const TSurfacePoint &point);
    char *(*PutTriangle)(char *to, std::uint64_t a, std::uint64_t b, std::uint64_t c);
    bool FacingUp = false;
};

// The body of the indexed formats after their header: every point (column by column, or the
// reduced mesh's), then the solid's base points and centre; then every triangle as three indices
// into that list (cell by cell with the two triangles of a cell together, or the reduced mesh's),
// then the solid's walls and base.
void WriteIndexed(TSink &sink, const TMeshContent &mesh, const TIndexedFormat &format);

} // namespace dizerivuz::mesh
