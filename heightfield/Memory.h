#pragma once

#include <cstdint>
#include <functional>

namespace dizerivuz {

// Bytes the process may still use; the system's available memory unless a test replaces it.
using TAvailableMemory = std::function<std::uint64_t()>;

// The smaller of the kernel's MemAvailable and what is left under a cgroup memory limit, if any.
// On Linux a too-large allocation does not fail but gets the process killed later, so whoever
// allocates a lot asks this first.
std::uint64_t SystemAvailableMemory();

} // namespace dizerivuz
