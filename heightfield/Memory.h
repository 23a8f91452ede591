#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>

namespace dizerivuz {

// What this process uses now, in each of the senses the kernel limits: its address space
// (VmSize), data segment (VmData) and memory really used (VmRSS).
struct TMemoryUse {
    std::uint64_t AddressSpace = 0;
    std::uint64_t Data = 0;
    std::uint64_t Resident = 0;
};
TMemoryUse ProcessMemoryUse();

// Room left for new allocations, in each of the senses the kernel limits them. On Linux a
// too-large allocation within the physical room does not fail but gets the process killed
// later; one beyond an address-space or data limit fails at once, often inside a library that
// does not expect it. Whoever allocates a lot asks first.
struct TMemoryRoom {
    std::uint64_t Physical = UINT64_MAX;     // MemAvailable and the cgroup's room
    std::uint64_t AddressSpace = UINT64_MAX; // RLIMIT_AS less the address space in use
    std::uint64_t Data = UINT64_MAX;         // RLIMIT_DATA less the data segment in use
    TMemoryUse InUse;                        // what the process used when the room was measured

    TMemoryRoom() = default;
    // The same room in every sense, as tests give it.
    TMemoryRoom(std::uint64_t all) : Physical(all), AddressSpace(all), Data(all) {}
};

// The room the process has now; tests replace it.
using TAvailableMemory = std::function<TMemoryRoom()>;
TMemoryRoom SystemMemoryRoom();

// The smaller of the kernel's MemAvailable and what is left under a cgroup memory limit, if any.
std::uint64_t SystemAvailableMemory();

// What is left under the memory limits of the cgroups a file in the form of /proc/self/cgroup
// names (v1 and v2), and of every cgroup above them, their files under root (/sys/fs/cgroup):
// each limit less what its cgroup uses, of which what the kernel can take back without swapping
// (the page cache, reclaimable slab) counts as free. UINT64_MAX without a limit.
std::uint64_t CgroupMemoryRoom(const std::string &cgroupFile, const std::string &root);

// What the graphics stack takes on top of the process, in address space (thread stacks, the
// driver's reserved heaps) and in memory really used.
struct TGraphicsNeed {
    std::uint64_t AddressSpace = 0;
    std::uint64_t Resident = 0;
};
TGraphicsNeed operator+(const TGraphicsNeed &a, const TGraphicsNeed &b);

// What the graphics stack takes in all, from where the process stood before the stack began
// (Start): whatever the process has gained since, beyond what it keeps of its own, is the
// stack's, already taken, and not counted again. A stack started on another thread while a
// picture loads, or panes made long before, are counted once so. Without a start, none of it
// is taken yet.
struct TGraphicsReserve {
    TGraphicsNeed Need;
    std::optional<TMemoryUse> Start;
};

// What a load will allocate: the file's bytes, the decoded picture and the record's grids, all
// from the heap, beside what the graphics stack must keep.
struct TMemoryClaim {
    std::uint64_t File = 0;
    std::uint64_t Picture = 0;
    std::uint64_t Grids = 0;
    // What the process keeps already besides the graphics stack (the load's bytes read so far,
    // the record on screen): in the room's figures, but not the stack's.
    std::uint64_t Kept = 0;
    TGraphicsReserve Graphics;
};

// Why the room cannot back the claim, with the figures; nothing when it can.
std::optional<std::string> RefuseClaim(const TMemoryClaim &claim, const TMemoryRoom &room);

// "3.2 GiB", "640 KiB", "64 bytes".
std::string FormatBytes(std::uint64_t bytes);

// An allocation refused before it was tried, with the reason and the figures.
class TMemoryError : public std::bad_alloc {
public:
    explicit TMemoryError(std::string reason) : Reason(std::move(reason)) {}
    const char *what() const noexcept override { return Reason.c_str(); }

private:
    std::string Reason;
};

} // namespace dizerivuz
