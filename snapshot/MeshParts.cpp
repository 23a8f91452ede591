/*
 * Turns a relief surface into the point and triangle stream of an indexed mesh file, with the
 * walls and base that close it into a solid when asked. Bulk data is cut into runs of columns,
 * made into byte blocks by helper threads and written in order by the calling thread; small pieces
 * go through the sink's buffer. The border ring links the two halves of a solid: it gathers border
 * points and lowest heights while the surface's points are written, then supplies the base points
 * and the closing indices. So points must be finished before the base is asked for, and every
 * index relies on the order in which the points went out.
 */
#include "MeshParts.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace dizerivuz::mesh {

// The buffer starts with unset bytes, as only the stretch from its start to Next is ever handed
// on. The sink keeps a reference to the device, which must outlive it.
TSink::TSink(QIODevice &device)
    : Device(device), Buffer(std::make_unique_for_overwrite<char[]>(Capacity)), Next(Buffer.get()),
      Limit(Buffer.get() + Capacity) {}

void TSink::Write(const char *data, std::size_t bytes) {
    const auto size = static_cast<qint64>(bytes);
    // A short write counts as a refusal too, since whatever followed it would land at the wrong
    // offset. Refused is never cleared, so later calls cost nothing and leave the device alone. An
    // empty write is skipped and cannot fail.
    if (!Refused && size > 0 && Device.write(data, size) != size)
        Refused = true;
}

// Next goes back to the start even after a refused write, so Room() keeps handing out valid memory
// and callers need not check for failure at each piece.
void TSink::Drain() {
    Write(Buffer.get(), static_cast<std::size_t>(Next - Buffer.get()));
    Next = Buffer.get();
}

void TSink::WriteThrough(const char *data, std::size_t bytes) {
    // The collected bytes come first in the file, so they have to leave the buffer before the
    // larger block goes past it.
    Drain();
    Write(data, bytes);
}

void TSink::Put(const void *data, std::size_t bytes) {
    // Room() can promise no more than Capacity, so a larger block goes straight to the device. A
    // block of exactly Capacity still fits, once the buffer is drained.
    if (bytes > Capacity) {
        WriteThrough(static_cast<const char *>(data), bytes);
        return;
    }
    char *to = Room(bytes);
    std::memcpy(to, data, bytes);
    Advance(to + bytes);
}

QString TSink::Finish() {
    // The last pieces may still be in the buffer, so a refusal can first show here; the flag is
    // read only after this drain.
    Drain();
    return Refused ? Device.errorString() : QString();
}

namespace {

// Parts of about this size keep the device's writes large; a handful are held at once.
constexpr std::size_t PartBytes = 1 << 20;
// Helpers that make parts while this thread writes: a few are enough to keep the device busy.
constexpr unsigned MostHelpers = 4;
// The parts held at once, made or being made, for each helper.
constexpr int PartsPerHelper = 2;
// Below this much in all, more than one helper costs more in hand-overs than it saves (measured
// on plasma pictures of 512 and 1024 pixels a side).
constexpr std::uint64_t ManyHelpersBytes = 64 << 20;

} // namespace

// For 1000 columns of 10,000 bytes, 1,048,576 / 10,000 gives a span of 104 and a count of 10, the
// last run holding the 64 columns left over. The total of 10 million bytes is below
// ManyHelpersBytes, so one helper at most is used.
TColumnRuns SplitColumns(int columns, std::size_t bytesPerColumn) {
    TColumnRuns runs;
    runs.Columns = std::max(columns, 0);
    const std::size_t span = PartBytes / std::max<std::size_t>(1, bytesPerColumn);
    // The span is at least 1, so a column larger than PartBytes becomes a part of its own, and at
    // most the number of columns. With no columns the span is 1 and the count 0, so there is no
    // division by zero.
    runs.Span = static_cast<int>(std::clamp<std::size_t>(span, 1, std::max(runs.Columns, 1)));
    runs.Count = (runs.Columns + runs.Span - 1) / runs.Span;
    const unsigned processors = std::thread::hardware_concurrency();
    // One processor is left for the thread that writes. hardware_concurrency() may return 0 when
    // the number is unknown, which gives no helpers, as a single processor does.
    const unsigned available = std::min(processors > 1 ? processors - 1 : 0u, MostHelpers);
    const std::uint64_t total = static_cast<std::uint64_t>(runs.Columns) * bytesPerColumn;
    runs.Helpers = runs.Count < 2              ? 0
                   : total >= ManyHelpersBytes ? available
                                               : std::min(available, 1u);
    return runs;
}

// The shelf is used as a ring: part i goes in slot i % held. Helpers claim parts in rising order,
// and this thread takes them in the same order, so the file comes out the same however the threads
// are timed. `make` is called from several threads at once and may share only what differs from
// part to part.
void WriteParts(TSink &sink, const TReliefSurface &surface, const TColumnRuns &runs,
                std::size_t partBytes, const TPartMaker &make) {
    const int count = runs.Count;
    if (count <= 0 || sink.Failed())
        return;
    const std::size_t rows = static_cast<std::size_t>(std::max(surface.Rows(), 1));
    // All memory is taken before any helper starts, so that no helper can fail.
    struct TSlot {
        std::unique_ptr<char[]> Bytes;
        std::unique_ptr<TSurfacePoint[]> Scratch;
        char *End = nullptr;
        int Holds = -1; // the part made in it, once made
    };
    const unsigned wanted = runs.Helpers;
    const int shelfSize = static_cast<int>(std::max(1u, wanted)) * PartsPerHelper;
    std::vector<TSlot> shelf(static_cast<std::size_t>(std::min(shelfSize, count)));
    for (TSlot &slot : shelf) {
        slot.Bytes = std::make_unique_for_overwrite<char[]>(partBytes);
        slot.Scratch = std::make_unique<TSurfacePoint[]>(2 * rows);
    }
    const auto scratchOf = [rows](TSlot &slot) {
        return TColumnPair{slot.Scratch.get(), slot.Scratch.get() + rows};
    };
    const int held = static_cast<int>(shelf.size());

    std::mutex lock;
    // Helpers wait for a free slot, this thread for the part it writes next.
    std::condition_variable freed, made;
    // Parts below `written` are in the file, and those from there up to `claimed` are made or
    // being made. Both counters, `stopping` and each slot's Holds are touched only under the lock
    // while helpers run.
    int claimed = 0, written = 0;
    bool stopping = false;
    const auto helper = [&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            // The slot for part `claimed` is free once part claimed - held has been written. With
            // 8 slots and 3 parts written, parts up to 10 may be claimed; part 11 needs slot 3,
            // which still belongs to part 3.
            freed.wait(guard,
                       [&] { return stopping || claimed >= count || claimed < written + held; });
            if (stopping || claimed >= count)
                return;
            const int i = claimed++;
            TSlot &slot = shelf[static_cast<std::size_t>(i % held)];
            // The part is made without the lock, or the helpers would work one after another. The
            // slot is this helper's alone until Holds is set.
            guard.unlock();
            char *const end = make(i, slot.Bytes.get(), scratchOf(slot));
            guard.lock();
            // End is stored before Holds and under the same lock, so the writing thread finds the
            // end and the bytes complete when it sees its part number.
            slot.End = end;
            slot.Holds = i;
            made.notify_one();
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned h = 0; h < wanted; ++h) {
        try {
            helpers.emplace_back(helper);
        } catch (const std::system_error &) {
            break; // fewer helpers, or none: then the parts are made here
        }
    }

    for (int i = 0; i < count && !sink.Failed(); ++i) {
        TSlot &slot = shelf[static_cast<std::size_t>(i % held)];
        if (helpers.empty()) {
            slot.End = make(i, slot.Bytes.get(), scratchOf(slot));
        } else {
            std::unique_lock<std::mutex> guard(lock);
            made.wait(guard, [&] { return slot.Holds == i; });
        }
        // No lock is needed for the device write: the slot cannot be claimed again until `written`
        // passes i below.
        sink.WriteThrough(slot.Bytes.get(), static_cast<std::size_t>(slot.End - slot.Bytes.get()));
        const std::lock_guard<std::mutex> guard(lock);
        slot.Holds = -1;
        written = i + 1;
        // One part written frees one slot, so waking one helper is enough.
        freed.notify_one();
    }
    {
        // Set under the lock, so that a helper which has just tested its condition but is not yet
        // waiting cannot miss the wake-up. This matters after a refused write, when parts are
        // still unclaimed.
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    freed.notify_all();
    // The helpers use the shelf, the lock and `make` by reference, so they must have ended before
    // this function returns.
    for (std::thread &t : helpers)
        t.join();
}

// A 3 by 3 grid has 9 points and 8 triangles. Its ring has 8 points, so as a solid it has 9 + 8 +
// 1 = 18 points and 8 + 3 * 8 = 32 triangles. These totals must agree with what WriteIndexed puts
// out.
TMeshCounts CountMesh(const TMeshContent &mesh) {
    const TReliefSurface &surface = mesh.Surface;
    TMeshCounts counts{};
    counts.Reduced = mesh.Reduced;
    counts.Solid = mesh.Shape == TMeshShape::Solid && !surface.Empty();
    if (mesh.Reduced) {
        // A reduced mesh keeps only some border points, so its ring is built just to be counted;
        // SizeFor() would give the whole grid's.
        if (counts.Solid)
            counts.Ring = static_cast<std::uint64_t>(TSolidRing(surface, *mesh.Reduced).Size());
        counts.Points = mesh.Reduced->Points.size();
        counts.Triangles = mesh.Reduced->Triangles.size();
    } else {
        counts.Ring = counts.Solid ? TSolidRing::SizeFor(surface) : 0;
        counts.Points = surface.Points();
        counts.Triangles = surface.Triangles();
    }
    counts.Points += counts.Solid ? counts.Ring + 1 : 0;
    counts.Triangles += 3 * counts.Ring;
    return counts;
}

QString MeshTitle(const TMeshCounts &counts) {
    QString what = QStringLiteral("the surface drawn");
    if (counts.Reduced)
        what += QStringLiteral(" within %1 of every point").arg(counts.Reduced->MaxError);
    if (counts.Solid)
        what += QStringLiteral(" closed into a solid");
    return QStringLiteral("Dizerivuz relief, %1: %2 points, %3 triangles")
        .arg(what)
        .arg(counts.Points)
        .arg(counts.Triangles);
}

// In a ring of 8, point 7 is followed by point 0, which closes the wall. Both wall triangles share
// the diagonal from the top of next to the base of i, and the base triangle uses the wall's lower
// edge the other way round, so neighbours agree on which side is out.
TClosingTriangles ClosingTriangles(int i, int ringSize) {
    using K = TSolidCorner;
    const int next = i + 1 == ringSize ? 0 : i + 1;
    // The surface runs this edge from i to next, so the wall runs it back from next to i.
    return {{{{{K::Top, next}, {K::Top, i}, {K::Base, i}}},
             {{{K::Top, next}, {K::Base, i}, {K::Base, next}}},
             {{{K::Centre, 0}, {K::Base, next}, {K::Base, i}}}}};
}

namespace {

// Where the ring's point i lies on the grid's border.
TStep RingStep(int i, int columns, int rows) {
    const int a = columns - 1, b = rows - 1;
    if (i <= a)
        return {i, b};
    if (i <= a + b)
        return {a, b - (i - a)};
    if (i <= 2 * a + b)
        return {a - (i - a - b), 0};
    return {0, i - 2 * a - b};
}

// The place along the ring of a point on the grid's border.
int RingPlace(int c, int r, int columns, int rows) {
    const int a = columns - 1, b = rows - 1;
    if (r == b)
        return c;
    if (c == a)
        return a + (b - r);
    if (r == 0)
        return a + b + (a - c);
    return 2 * a + b + r;
}

} // namespace

// Points and Lowest are sized here and never grow, so Take() can fill them from several threads.
// Lowest starts at infinity, so the first height read replaces it.
TSolidRing::TSolidRing(const TReliefSurface &surface)
    : Surface(surface), Columns(surface.Columns()), Rows(surface.Rows()),
      Points(static_cast<std::size_t>(SizeFor(surface))), SurfacePoints(surface.Points()),
      Lowest(static_cast<std::size_t>(surface.Columns()), std::numeric_limits<float>::infinity()),
      Origin(surface.ReadOriginPoint()) {
    Tops.resize(Points.size());
    for (std::size_t i = 0; i < Tops.size(); ++i) {
        const TStep at = RingStep(static_cast<int>(i), Columns, Rows);
        // WriteGridPoints puts points out column by column, so the index is column * rows + row; a
        // change of that order has to be made here too.
        Tops[i] = static_cast<std::uint64_t>(at.Column) * static_cast<std::uint64_t>(Rows) +
                  static_cast<std::uint64_t>(at.Row);
    }
}

// Take() is not used for a reduced mesh: the points are read here, and Lowest has the single value
// the reduction brings.
TSolidRing::TSolidRing(const TReliefSurface &surface, const TReducedMesh &mesh)
    : Surface(surface), Columns(surface.Columns()), Rows(surface.Rows()),
      SurfacePoints(mesh.Points.size()), Lowest{mesh.Lowest}, Origin(surface.ReadOriginPoint()) {
    std::vector<std::pair<int, std::size_t>> border; // place on the ring, index
    for (std::size_t i = 0; i < mesh.Points.size(); ++i) {
        const TGridPoint &p = mesh.Points[i];
        if (p.Column == 0 || p.Row == 0 || p.Column == Columns - 1 || p.Row == Rows - 1)
            border.emplace_back(RingPlace(p.Column, p.Row, Columns, Rows), i);
    }
    // The reduction's points need not come in ring order. Sorting by place makes neighbours in the
    // list neighbours on the border, while the index kept beside each place still leads to its
    // point in the file.
    std::sort(border.begin(), border.end());
    for (const auto &[place, index] : border) {
        const TGridPoint &p = mesh.Points[static_cast<std::size_t>(index)];
        Points.push_back(surface.ReadPoint(p.Column, p.Row));
        Tops.push_back(index);
    }
}

std::uint64_t TSolidRing::SizeFor(const TReliefSurface &surface) {
    if (surface.Empty())
        return 0;
    // Each side is counted without its last point, so the four corners count once each: 3 by 4
    // gives 4 + 6 = 10.
    return 2 * static_cast<std::uint64_t>(surface.Columns() - 1) +
           2 * static_cast<std::uint64_t>(surface.Rows() - 1);
}

// Needs no lock, as calls for different columns write different entries of Lowest and different
// ring places.
void TSolidRing::Take(int c, const TSurfacePoint *column) {
    const int up = Surface.UpAxis();
    float &lowest = Lowest[static_cast<std::size_t>(c)];
    for (int r = 0; r < Rows; ++r)
        lowest = std::min(lowest, column[r].Position[up]);
    const auto keep = [&](int r) {
        Points[static_cast<std::size_t>(RingPlace(c, r, Columns, Rows))] = column[r];
    };
    if (c == 0 || c == Columns - 1) {
        for (int r = 0; r < Rows; ++r)
            keep(r);
    } else {
        keep(0);
        keep(Rows - 1);
    }
}

// With 9 surface points and a ring of 8, base points have indices 9 to 16 and the centre 17, the
// order in which WriteIndexed puts them.
std::uint64_t TSolidRing::IndexOf(const TSolidCorner &corner) const {
    switch (corner.Kind) {
    case TSolidCorner::Top:
        return Tops[static_cast<std::size_t>(corner.Ring)];
    case TSolidCorner::Base:
        return SurfacePoints + static_cast<std::uint64_t>(corner.Ring);
    default:
        return SurfacePoints + Points.size();
    }
}

float TSolidRing::BaseHeight() const {
    // The first call fixes the level for good, so asking before the last column was taken would
    // keep a base that is too high or infinite. The cached value has no lock; WriteIndexed asks
    // only after the helpers are joined.
    if (!Base)
        Base = Surface.BaseLevel(*std::min_element(Lowest.begin(), Lowest.end()));
    return *Base;
}

TSurfacePoint TSolidRing::Corner(const TSolidCorner &corner) const {
    if (corner.Kind == TSolidCorner::Top)
        return Points[static_cast<std::size_t>(corner.Ring)];
    // A base point is a copy of the border point above it, so it keeps whatever else that point
    // carries; only its height and normal are replaced.
    TSurfacePoint p =
        corner.Kind == TSolidCorner::Base ? Points[static_cast<std::size_t>(corner.Ring)] : Origin;
    const int up = Surface.UpAxis();
    // The centre lies straight below the origin point, which is the centre of the drawn
    // coordinates; in millimetres the origin point's own place is kept the same way.
    p.Position[up] = BaseHeight();
    for (int k = 0; k < 3; ++k)
        p.Normal[k] = k == up ? -1.0f : 0.0f;
    return p;
}

namespace {

// Every point of the grid, column by column, kept by the ring too when there is one.
void WriteGridPoints(TSink &sink, const TReliefSurface &surface, TSolidRing *ring,
                     const TIndexedFormat &format) {
    const int rows = surface.Rows();
    const std::size_t columnPoints = static_cast<std::size_t>(rows) * format.PointBytes;
    const TColumnRuns runs = SplitColumns(surface.Columns(), columnPoints);
    WriteParts(sink, surface, runs, runs.Span * columnPoints,
               [&](int i, char *to, const TColumnPair &scratch) {
                   // Take() runs on whichever thread makes the part. The runs do not overlap, so
                   // each column reaches the ring once, in the same read that fills the file.
                   for (int c = runs.First(i); c < runs.End(i); ++c) {
                       surface.ReadColumn(c, scratch[0]);
                       if (ring)
                           ring->Take(c, scratch[0]);
                       for (int r = 0; r < rows; ++r)
                           to = format.PutPoint(to, scratch[0][r]);
                   }
                   return to;
               });
}

// The two triangles of every cell, cell by cell; no record is read for them.
void WriteGridTriangles(TSink &sink, const TReliefSurface &surface, bool facingUp,
                        const TIndexedFormat &format) {
    const int rows = surface.Rows();
    const TCellTriangles &cell = CellTriangles(facingUp);
    const auto stride = static_cast<std::uint64_t>(rows);
    // With 4 rows, the cell at column 1, row 2 starts at index 6; its triangles facing up are 6,
    // 11, 10 and 6, 7, 11.
    const auto index = [stride](std::uint64_t first, const TStep &s) {
        return first + static_cast<std::uint64_t>(s.Column) * stride +
               static_cast<std::uint64_t>(s.Row);
    };
    const std::size_t columnTriangles =
        2 * static_cast<std::size_t>(rows - 1) * format.TriangleBytes;
    const TColumnRuns runs = SplitColumns(surface.Columns() - 1, columnTriangles);
    WriteParts(sink, surface, runs, runs.Span * columnTriangles,
               [&](int i, char *to, const TColumnPair &) {
                   for (int c = runs.First(i); c < runs.End(i); ++c)
                       for (int r = 0; r + 1 < rows; ++r) {
                           const std::uint64_t first = static_cast<std::uint64_t>(c) * stride +
                                                       static_cast<std::uint64_t>(r);
                           for (const auto &t : cell)
                               to = format.PutTriangle(to, index(first, t[0]), index(first, t[1]),
                                                       index(first, t[2]));
                       }
                   return to;
               });
}

} // namespace

// The ring lives across the whole call, because its indices are needed again after the surface's
// triangles. An empty surface returns before rows - 1 or the ring is worked out.
void WriteIndexed(TSink &sink, const TMeshContent &mesh, const TIndexedFormat &format) {
    const TReliefSurface &surface = mesh.Surface;
    if (surface.Empty())
        return;
    const bool solid = mesh.Shape == TMeshShape::Solid;
    std::optional<TSolidRing> ring;
    const auto putPoint = [&](const TSurfacePoint &p) {
        sink.Advance(format.PutPoint(sink.Room(format.PointBytes), p));
    };
    const auto putTriangle = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        sink.Advance(format.PutTriangle(sink.Room(format.TriangleBytes), a, b, c));
    };
    if (mesh.Reduced) {
        const TReducedMesh &reduced = *mesh.Reduced;
        if (solid)
            ring.emplace(surface, reduced);
        for (const TGridPoint &p : reduced.Points)
            putPoint(surface.ReadPoint(p.Column, p.Row));
    } else {
        if (solid)
            ring.emplace(surface);
        WriteGridPoints(sink, surface, ring ? &*ring : nullptr, format);
    }
    // After a refused write some columns may never have been taken, leaving ring points and the
    // lowest height unset, so the base is not worked out then.
    if (ring && !sink.Failed()) {
        for (int i = 0; i < ring->Size(); ++i)
            putPoint(ring->Corner({TSolidCorner::Base, i}));
        putPoint(ring->Corner({TSolidCorner::Centre, 0}));
    }

    if (mesh.Reduced) {
        for (const auto &t : mesh.Reduced->Triangles)
            putTriangle(t[0], t[1], t[2]);
    } else {
        // The walls meet the border on the assumption that the surface faces up, so a solid turns
        // the cells' first triangles whatever the format asks for.
        WriteGridTriangles(sink, surface, solid || format.FacingUp, format);
    }
    if (ring && !sink.Failed())
        for (int i = 0; i < ring->Size(); ++i)
            for (const auto &t : ClosingTriangles(i, ring->Size()))
                putTriangle(ring->IndexOf(t[0]), ring->IndexOf(t[1]), ring->IndexOf(t[2]));
}

} // namespace dizerivuz::mesh
