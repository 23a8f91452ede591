#include "GraphicsMemory.h"

#include "Process.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

namespace dizerivuz {

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// Measured with capped heaps (LP_NUM_THREADS 0 to 15, MALLOC_ARENA_MAX=1), each rounded up by
// a sixth or more for what the measurement did not cover:
// - the viewer from its window's create handler on (the toolkit and the driver's library are
//   loaded by then), its window at 1280x1024 with a small picture drawn: 141 MiB of address
//   space with no rasteriser thread (368 MiB for the whole process), 100 MiB resident;
// - each rasteriser thread 16.4 MiB of address space (its stack and a helper's), almost none
//   resident;
// - drawing frames of up to 3000x3000 points added up to 130 MiB of address space and 160 MiB
//   resident once the panes were up;
// - the snapshot's display 171 MiB of address space (53 MiB resident); with one 640x480 pane
//   drawn 226 MiB at the peak (104 MiB resident), each pane more drawn at once on a thread of
//   its own 25 to 29 MiB more (15 to 19 MiB resident), of which about 14 bytes of address space
//   and memory per pane pixel; the snapshot's sums for one to four panes come out a tenth or
//   more above these.
constexpr std::uint64_t ViewerAddressSpace = 180 * MiB;
constexpr std::uint64_t ViewerResident = 120 * MiB;
constexpr std::uint64_t ThreadAddressSpace = 17 * MiB;
constexpr std::uint64_t DrawingReserve = 96 * MiB;
constexpr std::uint64_t SnapshotAddressSpace = 220 * MiB;
constexpr std::uint64_t SnapshotResident = 104 * MiB;
constexpr std::uint64_t ContextAddressSpace = 30 * MiB;
constexpr std::uint64_t ContextResident = 20 * MiB;
constexpr std::uint64_t PanePixelBytes = 16;
constexpr int MostDriverThreads = 32; // llvmpipe's own cap

} // namespace

TGraphicsNeed ViewerGraphicsNeed(int threads) {
    return {ViewerAddressSpace + static_cast<std::uint64_t>(threads) * ThreadAddressSpace,
            ViewerResident};
}

TGraphicsNeed ViewerDrawingReserve() {
    return {DrawingReserve, DrawingReserve};
}

TGraphicsNeed SnapshotGraphicsNeed(int threads, int contexts, std::uint64_t panePixels,
                                   std::uint64_t picturePixels) {
    const std::uint64_t panes = static_cast<std::uint64_t>(std::max(contexts, 1));
    const std::uint64_t buffers = panes * panePixels * PanePixelBytes + picturePixels * 4;
    return {SnapshotAddressSpace + panes * ContextAddressSpace +
                static_cast<std::uint64_t>(threads) * ThreadAddressSpace + buffers,
            SnapshotResident + panes * ContextResident + buffers};
}

int ContextsThatFit(const std::function<TGraphicsNeed(int contexts)> &need, TMemoryClaim claim,
                    const TMemoryRoom &room, int most) {
    for (int contexts = most; contexts > 1; --contexts) {
        claim.Graphics.Need = need(contexts);
        if (!RefuseClaim(claim, room))
            return contexts;
    }
    return 1;
}

int DriverThreads() {
    if (const char *set = std::getenv("LP_NUM_THREADS")) {
        char *end = nullptr;
        const long value = std::strtol(set, &end, 10);
        if (end != set && *end == '\0' && value >= 0)
            return static_cast<int>(std::min<long>(value, MostDriverThreads));
    }
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? static_cast<int>(std::min<unsigned>(processors, MostDriverThreads)) : 0;
}

TGraphicsPlan PlanGraphicsStack(const std::function<TGraphicsNeed(int threads)> &need,
                                const TMemoryRoom &room, int driverThreads) {
    TGraphicsPlan plan;
    plan.Threads = driverThreads;
    const std::uint64_t limit = std::min(room.AddressSpace, room.Data);
    if (limit == UINT64_MAX)
        return plan;
    plan.CapHeaps = true;
    const std::uint64_t fixed = need(0).AddressSpace;
    if (fixed > limit) {
        plan.Threads = 0;
        plan.Refusal = "the graphics stack needs about " + FormatBytes(fixed) +
                       " of address space, but its limit (ulimit -v or -d) leaves " +
                       FormatBytes(limit);
        return plan;
    }
    // Half of what is left stays for pictures.
    const std::uint64_t perThread = need(1).AddressSpace - fixed;
    const std::uint64_t fit = perThread == 0 ? driverThreads : (limit - fixed) / 2 / perThread;
    if (fit < static_cast<std::uint64_t>(driverThreads)) {
        plan.Threads = static_cast<int>(fit);
        plan.ChangeThreads = true;
    }
    return plan;
}

void ApplyGraphicsPlan(const TGraphicsPlan &plan) {
    if (plan.ChangeThreads)
        setenv("LP_NUM_THREADS", std::to_string(plan.Threads).c_str(), 1);
    if (plan.CapHeaps)
        ShareOneHeap();
}

} // namespace dizerivuz
