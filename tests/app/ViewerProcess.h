#pragma once

#include "ChildProcess.h"
#include "XClient.h"

#include <chrono>
#include <string>
#include <vector>

namespace dizerivuz {

// The viewer started as a user starts it, with the given arguments; with a launcher
// ({"prlimit", "--as=..."}), started through it.
class TViewerProcess : public TChildProcess {
public:
    explicit TViewerProcess(const std::vector<std::string> &arguments = {},
                            const std::vector<std::string> &launcher = {})
        : TChildProcess(launcher.empty() ? DIZERIVUZ_VIEWER : launcher.front(),
                        Arguments(arguments, launcher)) {}

    // Its mapped top-level window (with a title: of that title), or 0 if none came in time.
    unsigned long WaitForWindow(std::chrono::milliseconds limit, const char *title = nullptr) {
        unsigned long window = 0;
        WaitFor([&] { return (window = testx::FindViewableWindowOf(Pid(), title)) != 0; }, limit);
        return window;
    }

private:
    static std::vector<std::string> Arguments(const std::vector<std::string> &arguments,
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
