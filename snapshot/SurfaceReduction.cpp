#include "SurfaceReduction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace dizerivuz {

namespace {

// Points are handled as (x, y) = (surface row, surface column): a surface column is contiguous in
// the heights, so the scan along a triangle's rows walks memory in order.
struct TPlanePoint {
    std::int32_t X, Y;
};

// Twice the signed area of the triangle (a, b, c): positive when it runs one way round, which
// every triangle here does; zero when the three are on a line. Exact for any grid.
inline std::int64_t Orient(TPlanePoint a, TPlanePoint b, TPlanePoint c) {
    return std::int64_t(b.X - c.X) * (a.Y - c.Y) - std::int64_t(b.Y - c.Y) * (a.X - c.X);
}

// Whether p lies inside the circle through a, b and c (in that turning order), exactly.
inline bool InCircle(TPlanePoint a, TPlanePoint b, TPlanePoint c, TPlanePoint p) {
    using Wide = __int128;
    const Wide dx = a.X - p.X, dy = a.Y - p.Y;
    const Wide ex = b.X - p.X, ey = b.Y - p.Y;
    const Wide fx = c.X - p.X, fy = c.Y - p.Y;
    const Wide ap = dx * dx + dy * dy, bp = ex * ex + ey * ey, cp = fx * fx + fy * fy;
    return dx * (ey * cp - bp * fy) - dy * (ex * cp - bp * fx) + ap * (ex * fy - ey * fx) < 0;
}

// The triangulation as half-edges: edge e of triangle e / 3 runs from corner e to corner
// next(e) of that triangle, and Twins[e] is the same edge run the other way in the triangle
// beside it, or -1 on the surface's border. Triangles are replaced in place, never removed.
class TGreedyInsertion {
public:
    TGreedyInsertion(std::vector<float> heights, int width, int height)
        : Heights(std::move(heights)), Width(width) {
        const std::int32_t right = width - 1, bottom = height - 1;
        const std::int32_t p0 = AddPoint({0, 0}), p1 = AddPoint({right, 0});
        const std::int32_t p2 = AddPoint({0, bottom}), p3 = AddPoint({right, bottom});
        const std::int32_t t0 = AddTriangle(p3, p0, p2, -1, -1, -1);
        AddTriangle(p0, p3, p1, t0, -1, -1);
    }

    // Only triangles farther than the bound go into the heap: the others are never split, and a
    // heap of those alone stays small when most triangles end within the bound.
    void Run(double maxError) {
        Bound = maxError;
        Flush();
        while (!Heap.empty()) {
            Step();
            Flush();
        }
    }
    const std::vector<TPlanePoint> &Points() const { return Coordinates; }
    const std::vector<std::int32_t> &Corners() const { return TriangleCorners; }

private:
    static std::int32_t Next(std::int32_t e) { return e % 3 == 2 ? e - 2 : e + 1; }
    static std::int32_t Previous(std::int32_t e) { return e % 3 == 0 ? e + 2 : e - 1; }

    float HeightAt(TPlanePoint p) const {
        return Heights[static_cast<std::size_t>(p.Y) * static_cast<std::size_t>(Width) +
                       static_cast<std::size_t>(p.X)];
    }
    TPlanePoint Corner(std::int32_t e) const {
        return Coordinates[static_cast<std::size_t>(TriangleCorners[static_cast<std::size_t>(e)])];
    }

    std::int32_t AddPoint(TPlanePoint p) {
        Coordinates.push_back(p);
        return static_cast<std::int32_t>(Coordinates.size() - 1);
    }

    // Sets triangle (a, b, c) with the twins of its three edges at first edge e (a new triangle
    // when e is the end), links the twins back, and marks it to be scanned. Returns e.
    std::int32_t AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t ab,
                             std::int32_t bc, std::int32_t ca, std::int32_t e = -1) {
        if (e < 0) {
            e = static_cast<std::int32_t>(TriangleCorners.size());
            TriangleCorners.resize(TriangleCorners.size() + 3);
            Twins.resize(Twins.size() + 3);
            Candidates.push_back({});
            HeapSlots.push_back(Unscanned);
        }
        const auto at = static_cast<std::size_t>(e);
        TriangleCorners[at] = a;
        TriangleCorners[at + 1] = b;
        TriangleCorners[at + 2] = c;
        Twins[at] = ab;
        Twins[at + 1] = bc;
        Twins[at + 2] = ca;
        HeapSlots[static_cast<std::size_t>(e / 3)] = Unscanned;
        for (int k = 0; k < 3; ++k)
            if (const std::int32_t twin = Twins[at + k]; twin >= 0)
                Twins[static_cast<std::size_t>(twin)] = e + k;
        Pending.push_back(e / 3);
        return e;
    }

    // Scans every triangle made since the last flush for its farthest point (once, though it
    // may have been made more than once since).
    void Flush() {
        for (const std::int32_t t : Pending)
            if (HeapSlots[static_cast<std::size_t>(t)] == Unscanned)
                Scan(t);
        Pending.clear();
    }

    // The points inside triangle t and on its edges, row by row of the plane, with the height
    // of the triangle's plane carried along by forward differences.
    void Scan(std::int32_t t) {
        const TPlanePoint p0 = Corner(3 * t), p1 = Corner(3 * t + 1), p2 = Corner(3 * t + 2);
        const std::int32_t minX = std::min({p0.X, p1.X, p2.X}), maxX = std::max({p0.X, p1.X, p2.X});
        const std::int32_t minY = std::min({p0.Y, p1.Y, p2.Y}), maxY = std::max({p0.Y, p1.Y, p2.Y});
        const TPlanePoint start{minX, minY};
        // Each weight is twice the area of the triangle a point makes with an edge: the weight of
        // the corner facing that edge, all of them at least 0 inside.
        std::int64_t w00 = Orient(p1, p2, start), w01 = Orient(p2, p0, start),
                     w02 = Orient(p0, p1, start);
        const std::int64_t a01 = p1.Y - p0.Y, b01 = p0.X - p1.X;
        const std::int64_t a12 = p2.Y - p1.Y, b12 = p1.X - p2.X;
        const std::int64_t a20 = p0.Y - p2.Y, b20 = p2.X - p0.X;
        const double area = static_cast<double>(Orient(p0, p1, p2));
        const double z0 = HeightAt(p0) / area, z1 = HeightAt(p1) / area, z2 = HeightAt(p2) / area;

        double worst = 0;
        TPlanePoint at = p0;
        for (std::int32_t y = minY; y <= maxY; ++y) {
            // Skip to about where the row enters the triangle.
            std::int64_t dx = 0;
            if (w00 < 0 && a12 > 0)
                dx = std::max(dx, -w00 / a12);
            if (w01 < 0 && a20 > 0)
                dx = std::max(dx, -w01 / a20);
            if (w02 < 0 && a01 > 0)
                dx = std::max(dx, -w02 / a01);
            std::int64_t w0 = w00 + a12 * dx, w1 = w01 + a20 * dx, w2 = w02 + a01 * dx;
            const float *row =
                &Heights[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width)];
            bool inside = false;
            for (std::int32_t x = minX + static_cast<std::int32_t>(dx); x <= maxX; ++x) {
                if (w0 >= 0 && w1 >= 0 && w2 >= 0) {
                    inside = true;
                    const double z = z0 * static_cast<double>(w0) + z1 * static_cast<double>(w1) +
                                     z2 * static_cast<double>(w2);
                    const double error = std::abs(z - static_cast<double>(row[x]));
                    if (error > worst) {
                        worst = error;
                        at = {x, y};
                    }
                } else if (inside) {
                    break;
                }
                w0 += a12;
                w1 += a20;
                w2 += a01;
            }
            w00 += b12;
            w01 += b20;
            w02 += b01;
        }
        // A corner is on the mesh already, whatever the rounding of its plane says.
        const auto same = [&](TPlanePoint p) { return p.X == at.X && p.Y == at.Y; };
        if (same(p0) || same(p1) || same(p2))
            worst = 0;
        Candidates[static_cast<std::size_t>(t)] = at;
        if (worst > Bound)
            Push(t, worst);
        else
            HeapSlots[static_cast<std::size_t>(t)] = WithinBound;
    }

    // Adds the worst triangle's farthest point: the triangle is split in three, or, with the
    // point on an edge, it and the triangle beyond are split in two each; then made Delaunay.
    void Step() {
        const std::int32_t t = Pop();
        const std::int32_t e0 = 3 * t, e1 = e0 + 1, e2 = e0 + 2;
        const std::int32_t p0 = TriangleCorners[static_cast<std::size_t>(e0)];
        const std::int32_t p1 = TriangleCorners[static_cast<std::size_t>(e1)];
        const std::int32_t p2 = TriangleCorners[static_cast<std::size_t>(e2)];
        const TPlanePoint a = Corner(e0), b = Corner(e1), c = Corner(e2);
        const TPlanePoint p = Candidates[static_cast<std::size_t>(t)];
        const std::int32_t pn = AddPoint(p);
        if (Orient(a, b, p) == 0) {
            SplitEdge(pn, e0);
        } else if (Orient(b, c, p) == 0) {
            SplitEdge(pn, e1);
        } else if (Orient(c, a, p) == 0) {
            SplitEdge(pn, e2);
        } else {
            const std::int32_t h0 = Twins[static_cast<std::size_t>(e0)];
            const std::int32_t h1 = Twins[static_cast<std::size_t>(e1)];
            const std::int32_t h2 = Twins[static_cast<std::size_t>(e2)];
            const std::int32_t t0 = AddTriangle(p0, p1, pn, h0, -1, -1, e0);
            const std::int32_t t1 = AddTriangle(p1, p2, pn, h1, -1, t0 + 1);
            const std::int32_t t2 = AddTriangle(p2, p0, pn, h2, t0 + 2, t1 + 1);
            Legalize(t0);
            Legalize(t1);
            Legalize(t2);
        }
    }

    // Point pn on edge a: the edge's triangle, and its twin's when there is one, split in two.
    void SplitEdge(std::int32_t pn, std::int32_t a) {
        const std::int32_t al = Next(a), ar = Previous(a);
        const std::int32_t p0 = TriangleCorners[static_cast<std::size_t>(ar)];
        const std::int32_t pr = TriangleCorners[static_cast<std::size_t>(a)];
        const std::int32_t pl = TriangleCorners[static_cast<std::size_t>(al)];
        const std::int32_t hal = Twins[static_cast<std::size_t>(al)];
        const std::int32_t har = Twins[static_cast<std::size_t>(ar)];
        const std::int32_t a0 = a - a % 3;
        const std::int32_t b = Twins[static_cast<std::size_t>(a)];
        if (b < 0) {
            const std::int32_t t0 = AddTriangle(pn, p0, pr, -1, har, -1, a0);
            const std::int32_t t1 = AddTriangle(p0, pn, pl, t0, -1, hal);
            Legalize(t0 + 1);
            Legalize(t1 + 2);
            return;
        }
        const std::int32_t b0 = b - b % 3;
        const std::int32_t bl = Previous(b), br = Next(b);
        const std::int32_t p1 = TriangleCorners[static_cast<std::size_t>(bl)];
        const std::int32_t hbl = Twins[static_cast<std::size_t>(bl)];
        const std::int32_t hbr = Twins[static_cast<std::size_t>(br)];
        Remove(b0 / 3);
        const std::int32_t t0 = AddTriangle(p0, pr, pn, har, -1, -1, a0);
        const std::int32_t t1 = AddTriangle(pr, p1, pn, hbr, -1, t0 + 1, b0);
        const std::int32_t t2 = AddTriangle(p1, pl, pn, hbl, -1, t1 + 1);
        const std::int32_t t3 = AddTriangle(pl, p0, pn, hal, t0 + 2, t2 + 1);
        Legalize(t0);
        Legalize(t1);
        Legalize(t2);
        Legalize(t3);
    }

    // Flips edge a when the point beyond it lies inside the circle of a's triangle, and goes on
    // with the two edges the flip exposes. Edge a runs from pr to pl in triangle (pr, pl, p0),
    // its twin back in (pl, pr, p1); the flip puts edge p0-p1 in their place, in triangles
    // (p0, p1, pl) and (p1, p0, pr).
    void Legalize(std::int32_t a) {
        const std::int32_t b = Twins[static_cast<std::size_t>(a)];
        if (b < 0)
            return;
        const std::int32_t a0 = a - a % 3, b0 = b - b % 3;
        const std::int32_t al = Next(a), ar = Previous(a);
        const std::int32_t bl = Previous(b), br = Next(b);
        const std::int32_t p0 = TriangleCorners[static_cast<std::size_t>(ar)];
        const std::int32_t pr = TriangleCorners[static_cast<std::size_t>(a)];
        const std::int32_t pl = TriangleCorners[static_cast<std::size_t>(al)];
        const std::int32_t p1 = TriangleCorners[static_cast<std::size_t>(bl)];
        const auto point = [&](std::int32_t i) { return Coordinates[static_cast<std::size_t>(i)]; };
        if (!InCircle(point(p0), point(pr), point(pl), point(p1)))
            return;
        const std::int32_t hal = Twins[static_cast<std::size_t>(al)];
        const std::int32_t har = Twins[static_cast<std::size_t>(ar)];
        const std::int32_t hbl = Twins[static_cast<std::size_t>(bl)];
        const std::int32_t hbr = Twins[static_cast<std::size_t>(br)];
        Remove(a0 / 3);
        Remove(b0 / 3);
        const std::int32_t t0 = AddTriangle(p0, p1, pl, -1, hbl, hal, a0);
        const std::int32_t t1 = AddTriangle(p1, p0, pr, t0, har, hbr, b0);
        Legalize(t0 + 1);
        Legalize(t1 + 2);
    }

    // The heap of scanned triangles, the largest error first.
    struct TEntry {
        double Error;
        std::int32_t Triangle;
    };

    void Place(std::size_t i, TEntry entry) {
        Heap[i] = entry;
        HeapSlots[static_cast<std::size_t>(entry.Triangle)] = static_cast<std::int32_t>(i);
    }
    void Push(std::int32_t t, double error) {
        Heap.push_back({error, t});
        Up(Heap.size() - 1);
    }
    std::int32_t Pop() {
        const std::int32_t t = Heap.front().Triangle;
        Remove(t);
        return t;
    }
    void Remove(std::int32_t t) {
        const std::int32_t slot = HeapSlots[static_cast<std::size_t>(t)];
        if (slot < 0)
            return;
        HeapSlots[static_cast<std::size_t>(t)] = Unscanned;
        const auto i = static_cast<std::size_t>(slot);
        const TEntry last = Heap.back();
        Heap.pop_back();
        if (i == Heap.size())
            return;
        Place(i, last);
        Up(i);
        Down(i);
    }
    void Up(std::size_t i) {
        const TEntry entry = Heap[i];
        while (i > 0) {
            const std::size_t parent = (i - 1) / 2;
            if (!(Heap[parent].Error < entry.Error))
                break;
            Place(i, Heap[parent]);
            i = parent;
        }
        Place(i, entry);
    }
    void Down(std::size_t i) {
        const TEntry entry = Heap[i];
        for (;;) {
            std::size_t child = 2 * i + 1;
            if (child >= Heap.size())
                break;
            if (child + 1 < Heap.size() && Heap[child].Error < Heap[child + 1].Error)
                ++child;
            if (!(entry.Error < Heap[child].Error))
                break;
            Place(i, Heap[child]);
            i = child;
        }
        Place(i, entry);
    }

    // A triangle's heap slot when it is not in the heap.
    static constexpr std::int32_t Unscanned = -1, WithinBound = -2;

    std::vector<float> Heights;
    std::int32_t Width;
    double Bound = 0;
    std::vector<TPlanePoint> Coordinates;
    std::vector<std::int32_t> TriangleCorners;
    std::vector<std::int32_t> Twins;
    std::vector<TPlanePoint> Candidates; // of each triangle, its farthest point
    std::vector<std::int32_t> HeapSlots; // of each triangle: its place in the heap, or why not
    std::vector<TEntry> Heap;
    std::vector<std::int32_t> Pending; // triangles made since the last flush
};

} // namespace

TReducedMesh ReduceSurface(const TReliefSurface &surface, double maxError) {
    const int columns = surface.Columns(), rows = surface.Rows();
    if (surface.Empty())
        throw std::invalid_argument("an empty surface has nothing to reduce");
    if (surface.Points() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("too many points to reduce");
    std::vector<float> heights(static_cast<std::size_t>(surface.Points()));
    for (int c = 0; c < columns; ++c)
        surface.ReadColumnHeights(
            c, &heights[static_cast<std::size_t>(c) * static_cast<std::size_t>(rows)]);
    TReducedMesh mesh;
    mesh.MaxError = maxError;
    mesh.Lowest = *std::min_element(heights.begin(), heights.end());

    TGreedyInsertion insertion(std::move(heights), rows, columns);
    insertion.Run(maxError);

    // The points in column order, and the triangles renumbered to match.
    const std::vector<TPlanePoint> &points = insertion.Points();
    std::vector<std::uint32_t> order(points.size());
    std::iota(order.begin(), order.end(), 0u);
    const auto key = [&](std::uint32_t i) {
        return std::int64_t(points[i].Y) * rows + points[i].X;
    };
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    std::vector<std::uint32_t> renumbered(points.size());
    mesh.Points.reserve(points.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        renumbered[order[i]] = i;
        mesh.Points.push_back({points[order[i]].Y, points[order[i]].X});
    }
    // Every triangle turns positively in the plane of (row, column), which seen from above (X
    // along the columns, Z along the rows) faces down: the last two corners are swapped.
    const std::vector<std::int32_t> &corners = insertion.Corners();
    mesh.Triangles.reserve(corners.size() / 3);
    for (std::size_t e = 0; e < corners.size(); e += 3)
        mesh.Triangles.push_back({renumbered[static_cast<std::size_t>(corners[e])],
                                  renumbered[static_cast<std::size_t>(corners[e + 2])],
                                  renumbered[static_cast<std::size_t>(corners[e + 1])]});
    return mesh;
}

} // namespace dizerivuz
