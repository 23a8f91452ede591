#pragma once

// What the three mesh writers share: the buffered sink, the triangles of a cell and the parts that
// close a surface into a solid.

#include "MeshWriter.h"

#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dizerivuz::mesh {

// Collects small records in a large buffer and hands the device whole buffers, written on a
// thread of its own while the next buffer fills (on this one when no thread can be had). After
// the first refused write everything is dropped, and Finish() gives the device's reason.
class TSink {
public:
    explicit TSink(QIODevice &device);
    ~TSink();
    TSink(const TSink &) = delete;
    TSink &operator=(const TSink &) = delete;

    // Room for at least `bytes` (at most Capacity) at the returned position; Advance() to the end
    // of what was put there.
    char *Room(std::size_t bytes) {
        if (static_cast<std::size_t>(Limit - Next) < bytes)
            Flush();
        return Next;
    }
    void Advance(char *end) { Next = end; }
    void Put(const void *data, std::size_t bytes);
    bool Failed() const { return Refused; }
    // Hands over the rest; the device's reason when any write was refused, else empty.
    QString Finish();

    static constexpr std::size_t Capacity = 1 << 20;

private:
    void Flush();
    void Write(const char *data, qint64 bytes);
    void AwaitWriter();
    void WriterLoop();

    QIODevice &Device;
    std::unique_ptr<char[]> Buffers[2];
    int Filling = 0;
    char *Next;
    char *Limit;
    std::atomic<bool> Refused = false;

    // The buffer handed to the writer thread, if any, under Lock.
    std::mutex Lock;
    std::condition_variable Changed;
    const char *Handed = nullptr;
    qint64 HandedBytes = 0;
    bool Stopping = false;
    std::thread Writer;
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

// A corner of a cell's triangle, as steps right and down from the cell's first point.
struct TStep {
    int Column, Row;
};
using TCellTriangles = std::array<std::array<TStep, 3>, 2>;

// The two triangles of every cell as drawn, or for a solid with the first turned to face up.
inline const TCellTriangles &CellTriangles(TMeshShape shape) {
    static constexpr TCellTriangles drawn{{{{{0, 0}, {1, 0}, {1, 1}}}, {{{0, 0}, {0, 1}, {1, 1}}}}};
    static constexpr TCellTriangles upward{
        {{{{0, 0}, {1, 1}, {1, 0}}}, {{{0, 0}, {0, 1}, {1, 1}}}}};
    return shape == TMeshShape::Solid ? upward : drawn;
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

// The surface's border, gathered during the one pass over its columns, with its lowest height.
class TSolidRing {
public:
    explicit TSolidRing(const TReliefSurface &surface);

    // Ring points in order: along the last row (c rising), up the last column (r falling), back
    // along row 0 (c falling), down column 0 (r rising).
    int Size() const { return static_cast<int>(Points.size()); }
    static std::uint64_t SizeFor(const TReliefSurface &surface);
    // Keeps the ring's points of surface column c and its lowest height.
    void Take(int c, const TSurfacePoint *column);

    // Surface column and row of ring point i.
    TStep Position(int i) const;
    // Index of a corner's point in a solid's point list: the surface's points column by column,
    // then the ring's base points, then the centre.
    std::uint64_t IndexOf(const TSolidCorner &corner) const;

    // Valid once every column was taken: the corner's point, base points facing down.
    TSurfacePoint Corner(const TSolidCorner &corner) const;
    float BaseHeight() const;

private:
    int RingIndex(int c, int r) const;

    int Columns, Rows;
    std::vector<TSurfacePoint> Points;
    TSurfacePoint Origin; // the surface point over the centre, for its colour
    float Lowest;
};

// What a mesh of this surface holds.
struct TMeshCounts {
    bool Solid; // closed: only a surface that is not empty
    std::uint64_t Ring, Points, Triangles;
};
TMeshCounts CountMesh(const TReliefSurface &surface, TMeshShape shape);
// What a file's header says it holds.
QString MeshTitle(const TMeshCounts &counts);

// The one pass of the indexed formats: every point, column by column and then the solid's base
// points and centre; then every triangle as three indices into that list, cell by cell with the
// two triangles of a cell together, then the solid's walls and base. Stops early once the sink
// has failed.
template <class TPointOut, class TTriangleOut>
void WalkIndexed(const TReliefSurface &surface, TMeshShape shape, const TSink &sink,
                 TPointOut &&point, TTriangleOut &&triangle) {
    if (surface.Empty())
        return;
    const bool solid = shape == TMeshShape::Solid;
    const int columns = surface.Columns();
    const int rows = surface.Rows();
    std::optional<TSolidRing> ring;
    if (solid)
        ring.emplace(surface);
    std::vector<TSurfacePoint> column(static_cast<std::size_t>(rows));
    for (int c = 0; c < columns && !sink.Failed(); ++c) {
        surface.ReadColumn(c, column.data());
        if (ring)
            ring->Take(c, column.data());
        for (const TSurfacePoint &p : column)
            point(p);
    }
    if (ring) {
        for (int i = 0; i < ring->Size(); ++i)
            point(ring->Corner({TSolidCorner::Base, i}));
        point(ring->Corner({TSolidCorner::Centre, 0}));
    }

    const TCellTriangles &cell = CellTriangles(shape);
    const auto stride = static_cast<std::uint64_t>(rows);
    const auto index = [stride](std::uint64_t first, const TStep &s) {
        return first + static_cast<std::uint64_t>(s.Column) * stride +
               static_cast<std::uint64_t>(s.Row);
    };
    for (int c = 0; c + 1 < columns && !sink.Failed(); ++c)
        for (int r = 0; r + 1 < rows; ++r) {
            const std::uint64_t first =
                static_cast<std::uint64_t>(c) * stride + static_cast<std::uint64_t>(r);
            for (const auto &t : cell)
                triangle(index(first, t[0]), index(first, t[1]), index(first, t[2]));
        }
    if (ring)
        for (int i = 0; i < ring->Size(); ++i)
            for (const auto &t : ClosingTriangles(i, ring->Size()))
                triangle(ring->IndexOf(t[0]), ring->IndexOf(t[1]), ring->IndexOf(t[2]));
}

} // namespace dizerivuz::mesh
