#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>

namespace dizerivuz {

// Room left for new allocations, in each of the senses the kernel limits them. On Linux a
// too-large allocation within the physical room does not fail but gets the process killed
// later; one beyond an address-space or data limit fails at once, often inside a library that
// does not expect it. Whoever allocates a lot asks first.
struct TMemoryRoom {
    std::uint64_t Physical = UINT64_MAX;     // MemAvailable and the cgroup's room
    std::uint64_t AddressSpace = UINT64_MAX; // RLIMIT_AS less the address space in use
    std::uint64_t Data = UINT64_MAX;         // RLIMIT_DATA less the data segment in use

    TMemoryRoom() = default;
    // The same room in every sense, as tests give it.
    TMemoryRoom(std::uint64_t all) : Physical(all), AddressSpace(all), Data(all) {}
};

// The room the process has now; tests replace it.
using TAvailableMemory = std::function<TMemoryRoom()>;
TMemoryRoom SystemMemoryRoom();

// The smaller of the kernel's MemAvailable and what is left under a cgroup memory limit, if any.
std::uint64_t SystemAvailableMemory();

// What the graphics stack takes on top of the process, in address space (thread stacks, the
// driver's reserved heaps) and in memory really used.
struct TGraphicsNeed {
    std::uint64_t AddressSpace = 0;
    std::uint64_t Resident = 0;
};

// What a load will allocate: the file's bytes, the decoded picture and the record's grids, all
// from the heap, beside what the graphics stack must keep.
struct TMemoryClaim {
    std::uint64_t File = 0;
    std::uint64_t Picture = 0;
    std::uint64_t Grids = 0;
    TGraphicsNeed Graphics;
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
