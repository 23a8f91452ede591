#pragma once

#include "ProcessWindows.h"

#include <string>
#include <vector>

namespace dizerivuz {

// The viewer started as a user starts it, with the given arguments; with a launcher
// ({"prlimit", "--as=..."}), started through it.
class TViewerProcess : public TWindowedProcess {
public:
    explicit TViewerProcess(const std::vector<std::string> &arguments = {},
                            const std::vector<std::string> &launcher = {})
        : TWindowedProcess(launcher.empty() ? DIZERIVUZ_VIEWER : launcher.front(),
                           Words(arguments, launcher)) {}

private:
    // What follows the program's name: the rest of the launcher, the viewer and its arguments.
    static std::vector<std::string> Words(const std::vector<std::string> &arguments,
                                          const std::vector<std::string> &launcher) {
        std::vector<std::string> words;
        if (!launcher.empty()) {
            words.assign(launcher.begin() + 1, launcher.end());
            words.push_back(DIZERIVUZ_VIEWER);
        }
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
    }
};

} // namespace dizerivuz
