/*
 * Reads memory figures from /proc, fills closed standard descriptors, tunes glibc's heap and
 * decides how an uncaught exception ends the process. Two pieces of state are set early and read
 * later: which descriptors were closed, and the program name the terminate handler prints.
 */
#include "Process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>

#include <fcntl.h>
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
#define DIZERIVUZ_GLIBC_MALLOC 1
#endif
#if DIZERIVUZ_GLIBC_MALLOC
#include <malloc.h>
#endif

namespace dizerivuz {

namespace {

const char *OutOfMemoryProgram = "";

// Nothing here may allocate: the heap may be what ran out.
[[noreturn]] void EndOnTerminate() {
    // terminate can also be called with no exception in flight; that case and every exception but
    // bad_alloc end in abort.
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::bad_alloc &) {
            std::fputs(OutOfMemoryProgram, stderr);
            std::fputs(": out of memory\n", stderr);
            // _Exit runs no exit handlers or static destructors, which might allocate.
            std::_Exit(1);
        } catch (...) {
        }
    }
    std::abort();
}

} // namespace

std::optional<std::uint64_t> ProcFigure(const char *file, const std::string &key) {
    std::ifstream in(file);
    std::string name;
    while (in >> name) {
        std::uint64_t value;
        // A key whose number does not parse leaves the stream failed, which ends the loop with
        // nothing returned.
        if (name == key && in >> value)
            return value;
        in.ignore(4096, '\n');
    }
    return std::nullopt;
}

std::uint64_t ProcessStatusBytes(const std::string &key) {
    // The kernel writes kB, so 2048 becomes 2097152 bytes.
    return ProcFigure("/proc/self/status", key).value_or(0) * 1024;
}

namespace {

bool ClosedAtStart[3] = {false, false, false};

} // namespace

void OpenClosedStandardDescriptors() {
    // Going upward keeps every lower descriptor taken, so that open returns fd itself.
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is this one.
        const int opened = open("/dev/null", O_RDWR);
        // Noted even when /dev/null could not be opened.
        ClosedAtStart[fd] = true;
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

bool StandardDescriptorWasClosed(int fd) {
    return fd >= 0 && fd < 3 && ClosedAtStart[fd];
}

const char *StandardDescriptorName(int fd) {
    switch (fd) {
    case 0:
        return "standard input";
    case 1:
        return "standard output";
    default:
        return "standard error";
    }
}

void ReturnFreedMemory() {
#if DIZERIVUZ_GLIBC_MALLOC
    malloc_trim(0);
#endif
}

void ShareOneHeap() {
#if DIZERIVUZ_GLIBC_MALLOC
    mallopt(M_ARENA_MAX, 1);
#endif
}

void SetAllocatorThresholds() {
#if DIZERIVUZ_GLIBC_MALLOC
    for (const char *const name : {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_",
                                   "MALLOC_TOP_PAD_", "MALLOC_MMAP_MAX_"})
        if (std::getenv(name))
            return;
    if (const char *tunables = std::getenv("GLIBC_TUNABLES");
        tunables && std::strstr(tunables, "glibc.malloc."))
        return;
    // Setting either threshold also turns off glibc's adaptive adjustment.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}

void ExitOnUncaughtOutOfMemory(const char *program) {
    // Only the pointer is kept, so the string must live as long as the process.
    OutOfMemoryProgram = program;
    std::set_terminate(EndOnTerminate);
}

} // namespace dizerivuz
