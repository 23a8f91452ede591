/*
 * Streams a relief's mesh to a device in parts that helper threads make and the calling thread
 * writes in order. WriteIndexed sends the points column by column, then the triangles as indices
 * into them. For a solid, the pass over the points also fills a TSolidRing, which afterwards
 * supplies the base, its centre and the closing triangles, so that pass must finish before the
 * ring is asked for corners. TSink remembers a refused write, and later work stops on it.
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

TSink::TSink(QIODevice &device)
    : Device(device), Buffer(std::make_unique_for_overwrite<char[]>(Capacity)), Next(Buffer.get()),
      Limit(Buffer.get() + Capacity) {}

// The first short write sets Refused for good and later calls are dropped, so no bytes ever follow
// a gap.
void TSink::Write(const char *data, std::size_t bytes) {
    const auto size = static_cast<qint64>(bytes);
    if (!Refused && size > 0 && Device.write(data, size) != size)
        Refused = true;
}

void TSink::Drain() {
    Write(Buffer.get(), static_cast<std::size_t>(Next - Buffer.get()));
    // Reset even after a refusal, so callers can go on filling the buffer without checking each
    // time.
    Next = Buffer.get();
}

void TSink::WriteThrough(const char *data, std::size_t bytes) {
    // Buffered bytes go out first, which keeps the output in call order.
    Drain();
    Write(data, bytes);
}

void TSink::Put(const void *data, std::size_t bytes) {
    if (bytes > Capacity) {
        WriteThrough(static_cast<const char *>(data), bytes);
        return;
    }
    char *to = Room(bytes);
    std::memcpy(to, data, bytes);
    Advance(to + bytes);
}

// Must come last: the tail of the output stays in the buffer until this drain. An empty result
// means no write was refused.
QString TSink::Finish() {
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

// With 1000 columns of 12000 bytes, a run spans 1048576 / 12000 = 87 columns and there are 12
// runs, since 11 would cover only 957. The total of 12 MB is below ManyHelpersBytes, so at most
// one helper is used.
TColumnRuns SplitColumns(int columns, std::size_t bytesPerColumn) {
    TColumnRuns runs;
    runs.Columns = std::max(columns, 0);
    const std::size_t span = PartBytes / std::max<std::size_t>(1, bytesPerColumn);
    // A column larger than PartBytes still gets a run of its own. The inner max keeps clamp's
    // upper bound at 1 or more when there are no columns.
    runs.Span = static_cast<int>(std::clamp<std::size_t>(span, 1, std::max(runs.Columns, 1)));
    runs.Count = (runs.Columns + runs.Span - 1) / runs.Span;
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, and subtracting from that would
    // wrap around.
    const unsigned available = std::min(processors > 1 ? processors - 1 : 0u, MostHelpers);
    const std::uint64_t total = static_cast<std::uint64_t>(runs.Columns) * bytesPerColumn;
    runs.Helpers = runs.Count < 2              ? 0
                   : total >= ManyHelpersBytes ? available
                                               : std::min(available, 1u);
    return runs;
}

// Part i lives in slot i % held, and is claimed only while i < written + held, so two unfinished
// parts never share a slot: with 6 slots, part 6 waits until part 0 is written. make runs on
// several threads at once without the lock, so it must not throw, must fit its output in partBytes
// and must keep its writes to shared data apart.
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
    // claimed is the next part to make and written the number already sent. Helpers read and
    // change these and stopping only under the lock.
    int claimed = 0, written = 0;
    bool stopping = false;
    const auto helper = [&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            freed.wait(guard,
                       [&] { return stopping || claimed >= count || claimed < written + held; });
            if (stopping || claimed >= count)
                return;
            const int i = claimed++;
            TSlot &slot = shelf[static_cast<std::size_t>(i % held)];
            // The claim already reserves the slot, so the part can be made unlocked, in parallel
            // with others.
            guard.unlock();
            char *const end = make(i, slot.Bytes.get(), scratchOf(slot));
            guard.lock();
            // Published under the lock, so that when the writer sees Holds == i, the bytes and End
            // are complete too.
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
        // Needs no lock: no helper can claim this slot again until written has passed i.
        sink.WriteThrough(slot.Bytes.get(), static_cast<std::size_t>(slot.End - slot.Bytes.get()));
        const std::lock_guard<std::mutex> guard(lock);
        slot.Holds = -1;
        written = i + 1;
        freed.notify_one();
    }
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Set under the lock so that a helper between testing its condition and going to sleep
        // cannot miss the wake-up.
        stopping = true;
    }
    freed.notify_all();
    // Helpers use this function's locals and must end before it returns. Joining also makes what
    // make stored elsewhere, such as the ring's points, visible to the caller.
    for (std::thread &t : helpers)
        t.join();
}

// A solid adds one base point per ring point, one centre, and three triangles per ring edge. A
// surface of 4 columns by 3 rows has a ring of 10, so 12 + 11 = 23 points and 12 + 30 = 42
// triangles. An empty surface never counts as solid.
TMeshCounts CountMesh(const TReliefSurface &surface, TMeshShape shape) {
    TMeshCounts counts{};
    counts.Solid = shape == TMeshShape::Solid && !surface.Empty();
    counts.Ring = counts.Solid ? TSolidRing::SizeFor(surface) : 0;
    counts.Points = surface.Points() + (counts.Solid ? counts.Ring + 1 : 0);
    counts.Triangles = surface.Triangles() + 3 * counts.Ring;
    return counts;
}

QString MeshTitle(const TMeshCounts &counts) {
    return QStringLiteral("Dizerivuz relief, %1: %2 points, %3 triangles")
        .arg(counts.Solid ? QStringLiteral("the surface drawn closed into a solid")
                          : QStringLiteral("the surface drawn"))
        .arg(counts.Points)
        .arg(counts.Triangles);
}

// Two triangles fill the wall below ring edge i and the third joins its base edge to the centre.
// Neighbouring triangles run their shared edge in opposite directions, which keeps all faces
// turned the same way; reordering corners breaks that.
TClosingTriangles ClosingTriangles(int i, int ringSize) {
    using K = TSolidCorner;
    const int next = i + 1 == ringSize ? 0 : i + 1;
    // The surface runs this edge from i to next, so the wall runs it back from next to i.
    return {{{{{K::Top, next}, {K::Top, i}, {K::Base, i}}},
             {{{K::Top, next}, {K::Base, i}, {K::Base, next}}},
             {{{K::Centre, 0}, {K::Base, next}, {K::Base, i}}}}};
}

// Points and Lowest get their full size here, so Take never reallocates while helpers share them.
// Infinity lets the first height of a column replace it.
TSolidRing::TSolidRing(const TReliefSurface &surface)
    : Columns(surface.Columns()), Rows(surface.Rows()),
      Points(static_cast<std::size_t>(SizeFor(surface))),
      Lowest(static_cast<std::size_t>(surface.Columns()), std::numeric_limits<float>::infinity()),
      Origin(surface.ReadOriginPoint()) {}

std::uint64_t TSolidRing::SizeFor(const TReliefSurface &surface) {
    if (surface.Empty())
        return 0;
    return 2 * static_cast<std::uint64_t>(surface.Columns() - 1) +
           2 * static_cast<std::uint64_t>(surface.Rows() - 1);
}

// Walks the border along the last row, down the last column, back along row 0 and up column 0. For
// 4 columns by 3 rows, i = 0 is (0, 2), 3 is (3, 2), 5 is (3, 0), 8 is (0, 0) and 9 is (0, 1).
TStep TSolidRing::Position(int i) const {
    const int a = Columns - 1, b = Rows - 1;
    if (i <= a)
        return {i, b};
    if (i <= a + b)
        return {a, b - (i - a)};
    if (i <= 2 * a + b)
        return {a - (i - a - b), 0};
    return {0, i - 2 * a - b};
}

// The inverse of Position, testing the sides in the same order so that corners agree. The point
// must lie on the border: an inner one would get the index of column 0's point in its row.
int TSolidRing::RingIndex(int c, int r) const {
    const int a = Columns - 1, b = Rows - 1;
    if (r == b)
        return c;
    if (c == a)
        return a + (b - r);
    if (r == 0)
        return a + b + (a - c);
    return 2 * a + b + r;
}

// Helpers call this concurrently without a lock. That works because each column is taken once and
// writes only its own Lowest entry and its own ring points.
void TSolidRing::Take(int c, const TSurfacePoint *column) {
    float &lowest = Lowest[static_cast<std::size_t>(c)];
    for (int r = 0; r < Rows; ++r)
        lowest = std::min(lowest, column[r].Position[1]);
    const auto keep = [&](int r) { Points[static_cast<std::size_t>(RingIndex(c, r))] = column[r]; };
    if (c == 0 || c == Columns - 1) {
        for (int r = 0; r < Rows; ++r)
            keep(r);
    } else {
        keep(0);
        keep(Rows - 1);
    }
}

// Follows the order in which WriteIndexed sends points: surface, base ring, centre. For 4 columns
// by 3 rows, ring point 5 has index 3 * 3 + 0 = 9 at the top and 12 + 5 = 17 at the base, and the
// centre is 22.
std::uint64_t TSolidRing::IndexOf(const TSolidCorner &corner) const {
    const std::uint64_t surface =
        static_cast<std::uint64_t>(Columns) * static_cast<std::uint64_t>(Rows);
    switch (corner.Kind) {
    case TSolidCorner::Top: {
        const TStep at = Position(corner.Ring);
        return static_cast<std::uint64_t>(at.Column) * static_cast<std::uint64_t>(Rows) +
               static_cast<std::uint64_t>(at.Row);
    }
    case TSolidCorner::Base:
        return surface + static_cast<std::uint64_t>(corner.Ring);
    default:
        return surface + Points.size();
    }
}

// Wait until all columns are taken, as an untaken one still holds infinity and is passed over. A
// lowest height of -11.3 gives -13.
float TSolidRing::BaseHeight() const {
    // A whole number, exact in single precision, at least one unit below the lowest point.
    return std::floor(*std::min_element(Lowest.begin(), Lowest.end())) - 1;
}

TSurfacePoint TSolidRing::Corner(const TSolidCorner &corner) const {
    if (corner.Kind == TSolidCorner::Top)
        return Points[static_cast<std::size_t>(corner.Ring)];
    // Starting from a copy keeps the values not set below. The centre lies at model X = 0, Z = 0,
    // and the base faces straight down.
    TSurfacePoint p =
        corner.Kind == TSolidCorner::Base ? Points[static_cast<std::size_t>(corner.Ring)] : Origin;
    if (corner.Kind == TSolidCorner::Centre) {
        p.Position[0] = 0;
        p.Position[2] = 0;
    }
    p.Position[1] = BaseHeight();
    p.Normal[0] = 0;
    p.Normal[1] = -1;
    p.Normal[2] = 0;
    return p;
}

// PutPoint and PutTriangle must not write more than PointBytes and TriangleBytes, because the
// parts and the sink's room are sized from them.
void WriteIndexed(TSink &sink, const TReliefSurface &surface, TMeshShape shape,
                  const TIndexedFormat &format) {
    if (surface.Empty())
        return;
    const int columns = surface.Columns();
    const int rows = surface.Rows();
    std::optional<TSolidRing> ring;
    if (shape == TMeshShape::Solid)
        ring.emplace(surface);

    const std::size_t columnPoints = static_cast<std::size_t>(rows) * format.PointBytes;
    const TColumnRuns pointRuns = SplitColumns(columns, columnPoints);
    WriteParts(sink, surface, pointRuns, pointRuns.Span * columnPoints,
               [&](int i, char *to, const TColumnPair &scratch) {
                   for (int c = pointRuns.First(i); c < pointRuns.End(i); ++c) {
                       surface.ReadColumn(c, scratch[0]);
                       if (ring)
                           ring->Take(c, scratch[0]);
                       for (int r = 0; r < rows; ++r)
                           to = format.PutPoint(to, scratch[0][r]);
                   }
                   return to;
               });
    // After a failure some columns may never have been taken, so the ring is not read.
    if (ring && !sink.Failed()) {
        for (int i = 0; i < ring->Size(); ++i)
            sink.Advance(format.PutPoint(sink.Room(format.PointBytes),
                                         ring->Corner({TSolidCorner::Base, i})));
        sink.Advance(
            format.PutPoint(sink.Room(format.PointBytes), ring->Corner({TSolidCorner::Centre, 0})));
    }

    // Cells of columns 0 to columns - 2; no record is read for them.
    const TCellTriangles &cell = CellTriangles(shape);
    const auto stride = static_cast<std::uint64_t>(rows);
    const auto index = [stride](std::uint64_t first, const TStep &s) {
        return first + static_cast<std::uint64_t>(s.Column) * stride +
               static_cast<std::uint64_t>(s.Row);
    };
    const std::size_t columnTriangles =
        2 * static_cast<std::size_t>(rows - 1) * format.TriangleBytes;
    const TColumnRuns cellRuns = SplitColumns(columns - 1, columnTriangles);
    WriteParts(sink, surface, cellRuns, cellRuns.Span * columnTriangles,
               [&](int i, char *to, const TColumnPair &) {
                   for (int c = cellRuns.First(i); c < cellRuns.End(i); ++c)
                       for (int r = 0; r + 1 < rows; ++r) {
                           // Index of the cell's first corner. With 3 rows, the cell at column 1,
                           // row 1 starts at 4, and its corner one column and one row on is 4 + 3
                           // + 1 = 8.
                           const std::uint64_t first = static_cast<std::uint64_t>(c) * stride +
                                                       static_cast<std::uint64_t>(r);
                           for (const auto &t : cell)
                               to = format.PutTriangle(to, index(first, t[0]), index(first, t[1]),
                                                       index(first, t[2]));
                       }
                   return to;
               });
    if (ring && !sink.Failed())
        for (int i = 0; i < ring->Size(); ++i)
            for (const auto &t : ClosingTriangles(i, ring->Size()))
                sink.Advance(format.PutTriangle(sink.Room(format.TriangleBytes),
                                                ring->IndexOf(t[0]), ring->IndexOf(t[1]),
                                                ring->IndexOf(t[2])));
}

} // namespace dizerivuz::mesh
