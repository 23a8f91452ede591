#include "MeshParts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

namespace dizerivuz::mesh {

TSink::TSink(QIODevice &device)
    : Device(device), Buffers{std::make_unique_for_overwrite<char[]>(Capacity),
                              std::make_unique_for_overwrite<char[]>(Capacity)},
      Next(Buffers[0].get()), Limit(Buffers[0].get() + Capacity) {
    try {
        Writer = std::thread([this] { WriterLoop(); });
    } catch (const std::system_error &) {
        // Written in place instead.
    }
}

TSink::~TSink() {
    if (!Writer.joinable())
        return;
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
    }
    Changed.notify_all();
    Writer.join();
}

void TSink::Write(const char *data, qint64 bytes) {
    if (!Refused && Device.write(data, bytes) != bytes)
        Refused = true;
}

void TSink::WriterLoop() {
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        Changed.wait(guard, [this] { return Handed != nullptr || Stopping; });
        if (Handed == nullptr)
            return;
        const char *data = Handed;
        const qint64 bytes = HandedBytes;
        guard.unlock();
        Write(data, bytes);
        guard.lock();
        Handed = nullptr;
        Changed.notify_all();
    }
}

void TSink::AwaitWriter() {
    std::unique_lock<std::mutex> guard(Lock);
    Changed.wait(guard, [this] { return Handed == nullptr; });
}

void TSink::Flush() {
    char *const buffer = Buffers[Filling].get();
    const qint64 bytes = Next - buffer;
    if (bytes > 0 && !Refused) {
        if (Writer.joinable()) {
            // The other buffer is free once the writer is done with it.
            AwaitWriter();
            {
                const std::lock_guard<std::mutex> guard(Lock);
                Handed = buffer;
                HandedBytes = bytes;
            }
            Changed.notify_all();
            Filling ^= 1;
        } else {
            Write(buffer, bytes);
        }
    }
    Next = Buffers[Filling].get();
    Limit = Next + Capacity;
}

void TSink::Put(const void *data, std::size_t bytes) {
    if (bytes > Capacity) {
        Flush();
        AwaitWriter();
        Write(static_cast<const char *>(data), static_cast<qint64>(bytes));
        return;
    }
    char *to = Room(bytes);
    std::memcpy(to, data, bytes);
    Advance(to + bytes);
}

QString TSink::Finish() {
    Flush();
    AwaitWriter();
    return Refused ? Device.errorString() : QString();
}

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

TClosingTriangles ClosingTriangles(int i, int ringSize) {
    using K = TSolidCorner;
    const int next = i + 1 == ringSize ? 0 : i + 1;
    // The surface runs this edge from i to next, so the wall runs it back from next to i.
    return {{{{{K::Top, next}, {K::Top, i}, {K::Base, i}}},
             {{{K::Top, next}, {K::Base, i}, {K::Base, next}}},
             {{{K::Centre, 0}, {K::Base, next}, {K::Base, i}}}}};
}

TSolidRing::TSolidRing(const TReliefSurface &surface)
    : Columns(surface.Columns()), Rows(surface.Rows()),
      Points(static_cast<std::size_t>(SizeFor(surface))), Origin(surface.ReadOriginPoint()),
      Lowest(std::numeric_limits<float>::infinity()) {}

std::uint64_t TSolidRing::SizeFor(const TReliefSurface &surface) {
    if (surface.Empty())
        return 0;
    return 2 * static_cast<std::uint64_t>(surface.Columns() - 1) +
           2 * static_cast<std::uint64_t>(surface.Rows() - 1);
}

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

void TSolidRing::Take(int c, const TSurfacePoint *column) {
    for (int r = 0; r < Rows; ++r)
        Lowest = std::min(Lowest, column[r].Position[1]);
    const auto keep = [&](int r) { Points[static_cast<std::size_t>(RingIndex(c, r))] = column[r]; };
    if (c == 0 || c == Columns - 1) {
        for (int r = 0; r < Rows; ++r)
            keep(r);
    } else {
        keep(0);
        keep(Rows - 1);
    }
}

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

float TSolidRing::BaseHeight() const {
    // A whole number, exact in single precision, at least one unit below the lowest point.
    return std::floor(Lowest) - 1;
}

TSurfacePoint TSolidRing::Corner(const TSolidCorner &corner) const {
    if (corner.Kind == TSolidCorner::Top)
        return Points[static_cast<std::size_t>(corner.Ring)];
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

} // namespace dizerivuz::mesh
