#include "Memory.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dizerivuz {

namespace {

bool ReadNumber(const std::string &path, std::uint64_t &value) {
    std::ifstream in(path);
    std::string text;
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
        std::getline(in, unit);
        if (key == "MemAvailable:")
            return kib * 1024;
    }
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
        for (const std::string &root : roots)
            for (std::string dir = path;;) {
                std::uint64_t limit, usage;
                if (ReadNumber(root + dir + limitFile, limit) &&
                    ReadNumber(root + dir + usageFile, usage))
                    room = std::min(room, limit > usage ? limit - usage : 0);
                if (dir.empty() || dir == "/")
                    break;
                const auto slash = dir.find_last_of('/');
                dir = slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
            }
    }
    return room;
}

} // namespace

std::uint64_t SystemAvailableMemory() {
    return std::min(MemAvailable(), CgroupRoom());
}

} // namespace dizerivuz
