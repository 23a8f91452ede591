#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dizerivuz {

// How both programs run as processes: the figures the kernel gives of their memory, glibc's
// heaps, and how an uncaught out-of-memory ends them.

// A figure of a /proc file that gives one "Key: number" a line, as /proc/self/status and
// /proc/meminfo do: the number as written (kB for sizes), or nothing when the key is missing.
std::optional<std::uint64_t> ProcFigure(const char *file, const std::string &key);

// A size of this process from /proc/self/status in bytes ("VmSize:", "VmData:", "VmRSS:"), or 0.
std::uint64_t ProcessStatusBytes(const std::string &key);

// Hands the heap's free pages back to the system (glibc's allocator only; nothing elsewhere).
void ReturnFreedMemory();

// Lets every thread allocate from one heap (glibc's allocator only): each thread's own heap
// reserves 64 MiB of address space, which under an address-space limit the driver's many
// threads cannot afford.
void ShareOneHeap();

// Sets glibc's allocator thresholds, once at start in both programs (glibc's allocator only):
// blocks under 1 MiB come from the heap rather than a mapping of their own, and the heap keeps up
// to 8 MiB free at its top. Mesa's drawing takes and frees a 520 KiB buffer for every batch of
// vertices, and with glibc's own adaptive thresholds large pictures had each mapped and unmapped
// again, some 12,000 times a 4096x4096 snapshot (scripts/bench-allocator). Settings of glibc's own
// in the environment (MALLOC_*_, glibc.malloc tunables) win: then nothing is set.
void SetAllocatorThresholds();

// Gives each standard descriptor (input, output, error) that is closed /dev/null, and remembers
// which were: first thing in main, before anything else opens a descriptor, so that no file a
// library opens takes 0, 1 or 2 and is written to as standard output.
void OpenClosedStandardDescriptors();

// Whether standard descriptor fd (0, 1 or 2) was closed when the program started; and its name
// ("standard input", "standard output", "standard error").
bool StandardDescriptorWasClosed(int fd);
const char *StandardDescriptorName(int fd);

// From now on a std::bad_alloc that no handler catches ends the process with
// "program: out of memory" on standard error and exit status 1, not with a signal.
void ExitOnUncaughtOutOfMemory(const char *program);

} // namespace dizerivuz
