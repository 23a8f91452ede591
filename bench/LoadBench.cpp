// Loading a square 24-bit picture into the height field, against the least any loader must do
// with the same file and grids of the same size. Each benchmark also loads once outside the
// timing and reports its peak resident memory (the kernel's high-water mark, reset through
// /proc/self/clear_refs) against what the grids and one decoded picture take.

#include "Loader.h"
#include "Process.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace dizerivuz;

namespace {

// A smooth landscape with some grain, so neighbouring heights differ as in a real picture.
std::string PictureFile(int side) {
    static std::map<int, std::string> files;
    auto found = files.find(side);
    if (found != files.end())
        return found->second;
    const std::string name = (std::filesystem::temp_directory_path() /
                              ("dizerivuz-load-bench-" + std::to_string(side) + ".bmp"))
                                 .string();
    const std::uint32_t stride = (side * 3 + 3) / 4 * 4;
    const std::uint32_t dataSize = stride * side;
    std::vector<unsigned char> bytes(54 + dataSize, 0);
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        bytes[at] = v & 0xFF;
        bytes[at + 1] = (v >> 8) & 0xFF;
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, side);
    put32(22, side);
    put16(26, 1);
    put16(28, 24);
    put32(34, dataSize);
    std::uint32_t seed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525 + 1013904223;
            const int base = (x * 7 + y * 5) % 200;
            unsigned char *p = &bytes[54 + y * stride + x * 3];
            p[0] = static_cast<unsigned char>(base + (seed >> 28));
            p[1] = static_cast<unsigned char>(base / 2 + (seed >> 27));
            p[2] = static_cast<unsigned char>(255 - base - (seed >> 29));
        }
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return files[side] = name;
}

// Runs work once and reports how far the resident set rose above where it started.
template <class F> void ReportPeak(benchmark::State &state, int side, F work) {
    ReturnFreedMemory();
    const bool reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
    const std::uint64_t before = ProcessStatusBytes("VmRSS:");
    work();
    const std::uint64_t peak = ProcessStatusBytes("VmHWM:");
    if (!reset || peak < before)
        return;
    const double peakBytes = static_cast<double>(peak - before);
    const double needBytes = static_cast<double>(GridBytes(side, side)) +
                             4.0 * static_cast<double>(side) * static_cast<double>(side);
    state.counters["peak_MiB"] = peakBytes / (1 << 20);
    state.counters["peak_over_need"] = peakBytes / needBytes;
}

void BM_Load(benchmark::State &state) {
    const int side = static_cast<int>(state.range(0));
    const QString name = QString::fromStdString(PictureFile(side));
    auto load = [&] {
        TBitmap bitmap;
        THeightField field;
        if (LoadPictureFile(name, bitmap, field))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(field.Normals.data());
    };
    ReportPeak(state, side, load);
    for (auto _ : state)
        load();
    state.SetItemsProcessed(state.iterations() * side * side);
}

// The same picture loaded again over the record it already fills, as when the viewer reloads:
// the columns are reused, so no fresh memory is touched.
void BM_LoadAgain(benchmark::State &state) {
    const int side = static_cast<int>(state.range(0));
    const QString name = QString::fromStdString(PictureFile(side));
    TBitmap bitmap;
    THeightField field;
    if (LoadPictureFile(name, bitmap, field))
        state.SkipWithError("load failed");
    for (auto _ : state) {
        if (LoadPictureFile(name, bitmap, field))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(field.Normals.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

// The record built from a decoded picture, in the given number of parts (0: as many as the
// machine gives the load), into fresh grids each time.
void BM_BuildHeightField(benchmark::State &state) {
    const int side = static_cast<int>(state.range(0));
    const int parts = static_cast<int>(state.range(1));
    TBitmap bitmap;
    bitmap.LoadFromFile(QString::fromStdString(PictureFile(side)));
    for (auto _ : state) {
        THeightField field;
        BuildHeightField(bitmap, field, SystemMemoryRoom, {}, parts);
        benchmark::DoNotOptimize(field.Normals.data());
        state.PauseTiming();
        ReleaseGrids(field);
        state.ResumeTiming();
    }
    state.counters["parts"] = parts != PartsByMachine ? parts : BuildParts(side, side, UINT64_MAX);
    state.SetItemsProcessed(state.iterations() * side * side);
}

// Allocation without zeroing, as the least a loader must pay for fresh grids.
template <class T> struct TUninitialised : std::allocator<T> {
    template <class U> struct rebind { using other = TUninitialised<U>; };
    template <class U> void construct(U *p) { ::new (static_cast<void *>(p)) U; }
    template <class U, class... A> void construct(U *p, A &&...a) {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
};

template <class T> using TFloorGrid = std::vector<std::vector<T, TUninitialised<T>>>;

// Reads the file into memory and writes grids of the record's size once, column by column.
void BM_LoadFloor(benchmark::State &state) {
    const int side = static_cast<int>(state.range(0));
    const std::string name = PictureFile(side);
    auto floor = [&] {
        QFile file(QString::fromStdString(name));
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        const qint64 size = file.size();
        const auto bytes = std::make_unique_for_overwrite<char[]>(size);
        benchmark::DoNotOptimize(file.read(bytes.get(), size));
        const unsigned char first = static_cast<unsigned char>(bytes[54]);
        TFloorGrid<Extended> heights(side);
        TFloorGrid<TNormal> normals(side);
        TFloorGrid<TVertexColor> colors(side);
        for (int x = 0; x < side; ++x) {
            heights[x].resize(side);
            normals[x].resize(side);
            colors[x].resize(side);
            for (int y = 0; y < side; ++y) {
                const Extended h = first + y;
                heights[x][y] = h;
                colors[x][y] = {0.5f, 0.25f, 0.125f};
                normals[x][y] = {{h, 1, h}};
            }
        }
        benchmark::DoNotOptimize(heights.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::DoNotOptimize(colors.data());
        benchmark::ClobberMemory();
    };
    ReportPeak(state, side, floor);
    for (auto _ : state)
        floor();
    state.SetItemsProcessed(state.iterations() * side * side);
}

} // namespace

BENCHMARK(BM_Load)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildHeightField)
    ->ArgsProduct({{1024, 2048, 4096}, {1, 2, 3, 4, 6, 8, 12, PartsByMachine}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAgain)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFloor)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
