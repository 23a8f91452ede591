/*
 * Works out how much memory the process may still take and whether a planned load fits into it.
 * SystemMemoryRoom takes the process's present use, the tighter of the machine's and the cgroups'
 * figures, and what the resource limits leave; RefuseClaim then sets a claim against that room in
 * three senses and words the refusal. UINT64_MAX stands for "no limit", so sums here stop at that
 * value and differences stop at 0 instead of wrapping round. Populate is separate: it has the
 * pages of an allocated block backed ahead of use.
 */
#include "Memory.h"

#include "FreshMemory.h"
#include "Process.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace dizerivuz {

namespace {

// On false, value is left unset, so a caller has to test the result before using it.
bool ReadNumber(const std::string &path, std::uint64_t &value) {
    std::ifstream in(path);
    std::string text;
    // The digit test comes before std::stoull, which by itself would accept "-1" or "12abc".
    if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false; // missing, unreadable or "max"
    value = std::stoull(text);
    return true;
}

std::uint64_t MemAvailable() {
    // The figure is in KiB: 2048 becomes 2097152 bytes. Without one the result is UINT64_MAX,
    // which drops out of the std::min in SystemAvailableMemory.
    const std::optional<std::uint64_t> kib = ProcFigure("/proc/meminfo", "MemAvailable:");
    return kib ? *kib * 1024 : UINT64_MAX;
}

// a - b, or 0 where b is larger.
std::uint64_t Less(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// The figures a cgroup's memory.stat gives, by name.
std::map<std::string, std::uint64_t> StatFigures(const std::string &path) {
    std::map<std::string, std::uint64_t> figures;
    std::ifstream in(path);
    std::string name;
    std::uint64_t value;
    // Reading ends at the first pair that is not a name and a number, keeping those before it; a
    // missing file gives an empty map.
    while (in >> name >> value)
        figures[name] = value;
    return figures;
}

// What the kernel can take back from a cgroup without swapping, which its usage counts: the
// page cache on its lists (but for the pages mapped, in use by programs) and reclaimable slab.
// A v1 memory.stat gives the hierarchy's figures as "total_" ones.
std::uint64_t Reclaimable(const std::string &statPath, bool v1) {
    // Looking up an absent name in the map yields 0, so without statistics nothing counts as
    // reclaimable and the usage stands in full.
    std::map<std::string, std::uint64_t> figures = StatFigures(statPath);
    const std::string prefix = v1 ? "total_" : "";
    const std::uint64_t cache = figures[prefix + "inactive_file"] + figures[prefix + "active_file"];
    const std::uint64_t mapped = figures[prefix + (v1 ? "mapped_file" : "file_mapped")];
    return Less(cache, mapped) + figures["slab_reclaimable"];
}

// What is left under a resource limit, given what is in use.
std::uint64_t LimitRoom(int resource, std::uint64_t used) {
    rlimit limit{};
    // A limit that cannot be read is treated like an unlimited one.
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

// a + b without wrapping round.
std::uint64_t Sum(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// What the stack still has to take in one sense: its need, less what the process has gained
// since the stack began beyond what it keeps.
std::uint64_t StillToTake(const TMemoryClaim &claim, std::uint64_t need, std::uint64_t inUse,
                          std::uint64_t atStart) {
    if (!claim.Graphics.Start)
        return need;
    // With a need of 500, 100 in use at the start, 400 now and 50 kept, the process gained 300, of
    // which 250 is the stack's, so 250 is still to come.
    return Less(need, Less(Less(inUse, atStart), claim.Kept));
}

} // namespace

std::uint64_t CgroupMemoryRoom(const std::string &cgroupFile, const std::string &root) {
    std::ifstream in(cgroupFile);
    std::string line;
    std::uint64_t room = UINT64_MAX;
    while (std::getline(in, line)) {
        // "hierarchy:controllers:path"; v2 has "0::path", v1 names "memory" among controllers.
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool v1 = !controllers.empty();
        std::vector<std::string> roots;
        std::string limitFile, usageFile;
        if (!v1) {
            // Pure v2, or the unified tree of a hybrid setup.
            roots = {root, root + "/unified"};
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
            roots = {root + "/memory"};
            limitFile = "/memory.limit_in_bytes";
            usageFile = "/memory.usage_in_bytes";
        }
        // A limit on a parent cgroup binds its children too, so "/a/b" is checked at "/a/b", "/a"
        // and "/", and the smallest room wins.
        for (const std::string &tree : roots)
            for (std::string dir = path;;) {
                std::uint64_t limit, usage;
                const std::string at = tree + (dir == "/" ? "" : dir);
                // A level whose limit is "max", or that lacks either file, sets no bound. With a
                // limit of 1000, usage of 900 and 300 reclaimable, 600 counts as used and 400 is
                // left.
                if (ReadNumber(at + limitFile, limit) && ReadNumber(at + usageFile, usage))
                    room = std::min(room,
                                    Less(limit, Less(usage, Reclaimable(at + "/memory.stat", v1))));
                if (dir.empty() || dir == "/")
                    break;
                const auto slash = dir.find_last_of('/');
                dir = slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
            }
    }
    return room;
}

std::uint64_t SystemAvailableMemory() {
    return std::min(MemAvailable(), CgroupMemoryRoom("/proc/self/cgroup", "/sys/fs/cgroup"));
}

TMemoryUse ProcessMemoryUse() {
    return {ProcessStatusBytes("VmSize:"), ProcessStatusBytes("VmData:"),
            ProcessStatusBytes("VmRSS:")};
}

TGraphicsNeed operator+(const TGraphicsNeed &a, const TGraphicsNeed &b) {
    return {Sum(a.AddressSpace, b.AddressSpace), Sum(a.Resident, b.Resident)};
}

TMemoryRoom SystemMemoryRoom() {
    TMemoryRoom room;
    // Measured first, because both limits below are reckoned from it and RefuseClaim later
    // compares the same snapshot with the graphics stack's start.
    room.InUse = ProcessMemoryUse();
    room.Physical = SystemAvailableMemory();
    room.AddressSpace = LimitRoom(RLIMIT_AS, room.InUse.AddressSpace);
    room.Data = LimitRoom(RLIMIT_DATA, room.InUse.Data);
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
    // Stops at the last unit, so the index stays within the array.
    while (value >= 1024 && unit < 5)
        value /= 1024, ++unit;
    char text[32];
    // One decimal below 10, none from there on: 1536 bytes give "1.5 KiB", 10240 give "10 KiB".
    std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

std::optional<std::string> RefuseClaim(const TMemoryClaim &claim, const TMemoryRoom &room) {
    const std::uint64_t heap = Sum(Sum(claim.File, claim.Picture), claim.Grids);
    struct TSense {
        std::uint64_t Need, Room;
        const char *What;
    };
    // Thread stacks and the driver's heaps count as address space and as data; only what the
    // driver really uses counts as memory.
    const TGraphicsNeed &graphics = claim.Graphics.Need;
    const TMemoryUse start = claim.Graphics.Start.value_or(TMemoryUse{});
    // The order matters: the first sense that falls short is the one reported, physical memory
    // before the two limits.
    const TSense senses[] = {
        {Sum(heap, StillToTake(claim, graphics.Resident, room.InUse.Resident, start.Resident)),
         room.Physical, "of memory available"},
        {Sum(heap, StillToTake(claim, graphics.AddressSpace, room.InUse.AddressSpace,
                               start.AddressSpace)),
         room.AddressSpace, "of address space left under its limit (ulimit -v)"},
        {Sum(heap, StillToTake(claim, graphics.AddressSpace, room.InUse.Data, start.Data)),
         room.Data, "of data segment left under its limit (ulimit -d)"},
    };
    for (const TSense &sense : senses) {
        // A need equal to the room still fits, and a room of UINT64_MAX refuses nothing.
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
        // Need is heap plus the stack's share, so this cannot go below 0; a share of 0 is left out
        // of the text.
        part(sense.Need - heap, "kept for drawing");
        return "too large for memory: it needs " + FormatBytes(sense.Need) + " (" + parts +
               "), but there are " + FormatBytes(sense.Room) + " " + sense.What;
    }
    return std::nullopt;
}

// Asks the kernel to back the range with writable pages in one call, instead of a fault at the
// first write to each page. Contents are kept, and the result is ignored because pages not
// populated here are still faulted in on first use.
void Populate(const void *data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = 4096;
    // madvise wants a page-aligned start, so 0x12345 is rounded down to 0x12000.
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    // Blocks under 16384 bytes are left to ordinary faults.
    if (bytes >= 4 * page)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace dizerivuz
