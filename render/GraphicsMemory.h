#pragma once

#include "Memory.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dizerivuz {

// What Mesa's software rasteriser (llvmpipe) takes, measured on this program's own panes with
// bench/graphics_stack_memory (scripts/bench-graphics-memory): a fixed part for the driver and its
// contexts, and per rasteriser thread a stack and a helper thread's stack. The figures assume
// glibc's per-thread heaps are capped (see TGraphicsPlan), as they are whenever address space
// is limited; otherwise each thread also reserves a 64 MiB heap of address space, which only a
// limit makes matter.

// The viewer's four on-screen panes and their first frames, counted from the window's create
// handler on.
TGraphicsNeed ViewerGraphicsNeed(int threads);

// What drawing a bigger picture in the viewer's panes may still add once they are up (the
// driver's scene buffers grow with the triangles drawn): part of the viewer's need from the
// start, so that the stack is planned with it and loads keep it free, once.
TGraphicsNeed ViewerDrawingReserve();

// The snapshot's surfaceless display with `contexts` headless panes drawn at once, each on a
// thread of its own and of panePixels at most, and the finished picture of picturePixels.
TGraphicsNeed SnapshotGraphicsNeed(int threads, int contexts, std::uint64_t panePixels,
                                   std::uint64_t picturePixels);

// How many panes to draw at once, most at the most: as many as the room can back with the
// claim's graphics need made need(contexts) (the rest of the claim, such as where the stack began
// and what the process keeps, as given), and at least one, which the load has kept room for.
int ContextsThatFit(const std::function<TGraphicsNeed(int contexts)> &need, TMemoryClaim claim,
                    const TMemoryRoom &room, int most);

// How the graphics stack is started under the limits there are.
struct TGraphicsPlan {
    int Threads = 0;            // rasteriser threads to ask for
    bool ChangeThreads = false; // fewer than the driver would take by itself: set LP_NUM_THREADS
    bool CapHeaps = false;      // one malloc heap for all threads, to save address space
    std::optional<std::string> Refusal; // why no context can be made at all
};

// The threads the driver takes by itself: LP_NUM_THREADS when set, else one per processor.
int DriverThreads();

// Fits the stack into the room: under an address-space or data limit, heaps capped and as many
// threads as fit in half the room the stack leaves; a refusal when even none fit.
TGraphicsPlan PlanGraphicsStack(const std::function<TGraphicsNeed(int threads)> &need,
                                const TMemoryRoom &room, int driverThreads);

// Sets what the plan asks for; before the first context (the driver reads LP_NUM_THREADS when
// its screen is made).
void ApplyGraphicsPlan(const TGraphicsPlan &plan);

} // namespace dizerivuz
