#pragma once

#include <cstdint>
#include <functional>

namespace dizerivuz {

// Processors this process may run on (its affinity mask, which taskset and containers narrow),
// at least 1.
int UsableProcessors();

// The address space a new thread's stack takes (glibc reserves it whole at the start).
std::uint64_t ThreadStackBytes();

// Runs work(0) to work(count - 1) side by side: part 0 on the calling thread, every other part
// on a thread of its own, or, when no more threads can be had, on the calling thread after
// part 0. The parts start once every thread is made. Returns once every part has ended; then
// rethrows the failure of the lowest part that failed, if any. A part's thread starts with the
// caller's floating-point control word.
void RunParts(int count, const std::function<void(int part)> &work);

} // namespace dizerivuz
