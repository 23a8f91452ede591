/*
 * Works out how much memory the process may still take and whether a planned load fits in it.
 * SystemMemoryRoom gathers figures from /proc, the cgroup files and the resource limits, with
 * UINT64_MAX standing for no known limit, and RefuseClaim holds a claim against each of them. The
 * figures are a snapshot and reserve nothing, so a claim should be checked just before its
 * allocations. The remaining functions adjust glibc's heap and decide how an uncaught
 * std::bad_alloc ends the process.
 */
#include "Memory.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

// Trimming is for glibc's own allocator: under AddressSanitizer another one serves every
// allocation, and glibc's trim then walks arenas that were never set up and crashes.
#if defined(__SANITIZE_ADDRESS__)
#define DIZERIVUZ_GLIBC_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DIZERIVUZ_GLIBC_MALLOC 0
#endif
#endif
#if !defined(DIZERIVUZ_GLIBC_MALLOC) && defined(__GLIBC__)
// __GLIBC__ comes from the library headers, so this test has to follow the includes. With another
// C library the name stays undefined, which the #if tests read as 0.
#define DIZERIVUZ_GLIBC_MALLOC 1
#endif
#if DIZERIVUZ_GLIBC_MALLOC
#include <malloc.h>
#endif

namespace dizerivuz {

namespace {

bool ReadNumber(const std::string &path, std::uint64_t &value) {
    std::ifstream in(path);
    std::string text;
    // Requiring digits alone keeps words such as "max" away from std::stoull, which would throw on
    // them. The caller's value is written only on success.
    if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false; // missing, unreadable or "max"
    value = std::stoull(text);
    return true;
}

std::uint64_t MemAvailable() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib;
    std::string unit;
    while (in >> key >> kib) {
        // Takes the rest of the line, so that entries without a unit, such as HugePages_Total, do
        // not upset the next read.
        std::getline(in, unit);
        if (key == "MemAvailable:")
            return kib * 1024;
    }
    // Without the entry the cgroup's room alone decides in SystemAvailableMemory.
    return UINT64_MAX;
}

// Room left under the memory limits of this process's cgroup and of every cgroup above it.
std::uint64_t CgroupRoom() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    std::uint64_t room = UINT64_MAX;
    while (std::getline(in, line)) {
        // "hierarchy:controllers:path"; v2 has "0::path", v1 names "memory" among controllers.
        const auto first = line.find(':');
        // Without a first colon, npos + 1 wraps to 0 and this search fails as well, so the check
        // below catches both cases.
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        std::vector<std::string> roots;
        std::string limitFile, usageFile;
        if (controllers.empty()) {
            // Pure v2, or the unified tree of a hybrid setup.
            roots = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
            limitFile = "/memory.max";
            usageFile = "/memory.current";
        } else {
            std::stringstream names(controllers);
            std::string name;
            bool memory = false;
            while (std::getline(names, name, ','))
                memory = memory || name == "memory";
            if (!memory)
                continue;
            roots = {"/sys/fs/cgroup/memory"};
            limitFile = "/memory.limit_in_bytes";
            usageFile = "/memory.usage_in_bytes";
        }
        // A limit on any ancestor binds the process too, so the walk goes up to the root and keeps
        // the smallest room. Directories lacking either file add nothing, which lets both possible
        // mount points be tried.
        for (const std::string &root : roots)
            for (std::string dir = path;;) {
                std::uint64_t limit, usage;
                if (ReadNumber(root + dir + limitFile, limit) &&
                    ReadNumber(root + dir + usageFile, usage))
                    room = std::min(room, limit > usage ? limit - usage : 0);
                if (dir.empty() || dir == "/")
                    break;
                // "/user/app" becomes "/user", whose only slash is at 0, so the next step gives
                // "/" and the check above ends the walk.
                const auto slash = dir.find_last_of('/');
                dir = slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
            }
    }
    return room;
}

// What is left under a resource limit, given what is in use.
std::uint64_t LimitRoom(int resource, const char *inUse) {
    rlimit limit{};
    // Only the soft limit counts, since that is the one the kernel enforces.
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    const std::uint64_t used = ProcessStatusBytes(inUse);
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

// a + b without wrapping round.
std::uint64_t Sum(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

const char *OutOfMemoryProgram = "dizerivuz";

// Nothing here may allocate: the heap may be what ran out.
[[noreturn]] void EndOnTerminate() {
    // The pointer is null when std::terminate was called with no exception in flight; that case
    // goes straight to abort.
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::bad_alloc &) {
            // Written in two pieces because joining them into one string would need the heap.
            std::fputs(OutOfMemoryProgram, stderr);
            std::fputs(": out of memory\n", stderr);
            // _Exit runs no destructors or exit handlers, which might allocate again.
            std::_Exit(1);
        } catch (...) {
        }
    }
    std::abort();
}

} // namespace

// The key must include its colon, as the name is compared as a whole word. A missing entry gives
// 0, which LimitRoom takes as nothing in use.
std::uint64_t ProcessStatusBytes(const std::string &key) {
    std::ifstream in("/proc/self/status");
    std::string name;
    while (in >> name) {
        std::uint64_t kib;
        if (name == key && in >> kib)
            return kib * 1024;
        in.ignore(4096, '\n');
    }
    return 0;
}

std::uint64_t SystemAvailableMemory() {
    return std::min(MemAvailable(), CgroupRoom());
}

TMemoryRoom SystemMemoryRoom() {
    TMemoryRoom room;
    room.Physical = SystemAvailableMemory();
    room.AddressSpace = LimitRoom(RLIMIT_AS, "VmSize:");
    room.Data = LimitRoom(RLIMIT_DATA, "VmData:");
    return room;
}

std::string FormatBytes(std::uint64_t bytes) {
    if (bytes == UINT64_MAX)
        return "no limit";
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char *units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    // 20971520 bytes start as 20480 KiB and become 20 MiB after one division. Stopping at unit 5
    // keeps the index inside the array.
    while (value >= 1024 && unit < 5)
        value /= 1024, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

std::optional<std::string> RefuseClaim(const TMemoryClaim &claim, const TMemoryRoom &room) {
    // Saturating sums make an enormous claim stay enormous instead of wrapping to a small one that
    // would pass.
    const std::uint64_t heap = Sum(Sum(claim.File, claim.Picture), claim.Grids);
    struct TSense {
        std::uint64_t Need, Room;
        const char *What;
    };
    // Thread stacks and the driver's heaps count as address space and as data; only what the
    // driver really uses counts as memory.
    const TSense senses[] = {
        {Sum(heap, claim.Graphics.Resident), room.Physical, "of memory available"},
        {Sum(heap, claim.Graphics.AddressSpace), room.AddressSpace,
         "of address space left under its limit (ulimit -v)"},
        {Sum(heap, claim.Graphics.AddressSpace), room.Data,
         "of data segment left under its limit (ulimit -d)"},
    };
    // The first sense that falls short is the one reported. With 300 MiB of heap, 100 MiB resident
    // for graphics and 350 MiB physical room, the need is 400 MiB and the claim is refused; a need
    // equal to the room passes.
    for (const TSense &sense : senses) {
        if (sense.Need <= sense.Room)
            continue;
        std::string parts;
        const auto part = [&parts](std::uint64_t bytes, const char *what) {
            if (bytes == 0)
                return;
            parts += parts.empty() ? "" : ", ";
            parts += FormatBytes(bytes) + " " + what;
        };
        part(claim.File, "for the file");
        part(claim.Picture, "for the picture");
        part(claim.Grids, "for the grids");
        // Subtracting the heap recovers the graphics share of this particular sense, resident or
        // address space. The saturated sum is at least the heap, so this cannot wrap.
        part(sense.Need - heap, "kept for drawing");
        return "too large for memory: it needs " + FormatBytes(sense.Need) + " (" + parts +
               "), but there are " + FormatBytes(sense.Room) + " " + sense.What;
    }
    return std::nullopt;
}

void ReturnFreedMemory() {
#if DIZERIVUZ_GLIBC_MALLOC
    malloc_trim(0);
#endif
}

// Threads already attached to another heap keep it, so call this before the threads start.
void ShareOneHeap() {
#if DIZERIVUZ_GLIBC_MALLOC
    mallopt(M_ARENA_MAX, 1);
#endif
}

// Only the pointer is kept, so the string must last until the process ends.
void ExitOnUncaughtOutOfMemory(const char *program) {
    OutOfMemoryProgram = program;
    std::set_terminate(EndOnTerminate);
}

} // namespace dizerivuz
