#pragma once

#include "ChildProcess.h"
#include "XClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dizerivuz {

// A program started from a test that maps windows on the test's display.
class TWindowedProcess : public TChildProcess {
public:
    using TChildProcess::TChildProcess;
    using TChildProcess::WaitForEnd;

    // Its mapped top-level window (with a title: of that title), or 0 if none came in time.
    unsigned long WaitForWindow(std::chrono::milliseconds limit, const char *title = nullptr) {
        unsigned long window = 0;
        WaitFor([&] { return (window = testx::FindViewableWindowOf(Pid(), title)) != 0; }, limit);
        return window;
    }

    // Waits for the process to end, as WaitForEnd does; `windowSeen` is set if it mapped a
    // window meanwhile.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit, bool *windowSeen) {
        WaitFor(
            [&] {
                if (testx::FindViewableWindowOf(Pid()))
                    *windowSeen = true;
                return false;
            },
            limit);
        return WaitForEnd(std::chrono::milliseconds(0));
    }
};

} // namespace dizerivuz
