#include "Parallel.h"
#include "FloatingPoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dizerivuz {
namespace {

TEST(RunParts, RunsEveryPartOnceSideBySide) {
    for (const int count : {0, 1, 2, 7}) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(std::max(count, 1)));
        std::mutex lock;
        std::set<std::thread::id> threads;
        RunParts(count, [&](int part) {
            ++runs[static_cast<std::size_t>(part)];
            const std::lock_guard<std::mutex> guard(lock);
            threads.insert(std::this_thread::get_id());
        });
        for (int part = 0; part < count; ++part)
            EXPECT_EQ(runs[static_cast<std::size_t>(part)], 1) << count << " parts, part " << part;
        EXPECT_EQ(threads.size(), static_cast<std::size_t>(count)) << count << " parts";
        if (count > 0) {
            EXPECT_TRUE(threads.count(std::this_thread::get_id())) << "part 0 runs here";
        }
    }
}

// No part starts before the last thread is made: each finds every other part's thread there.
// Each part stays until all have looked, so that no thread has ended when another counts.
TEST(RunParts, PartsStartOnceEveryThreadIsMade) {
    const auto threadsNow = [] {
        const std::filesystem::directory_iterator tasks("/proc/self/task");
        return std::distance(begin(tasks), end(tasks));
    };
    constexpr int count = 8;
    const auto before = threadsNow();
    std::vector<long> seen(count);
    std::atomic<int> looked = 0;
    RunParts(count, [&](int part) {
        seen[static_cast<std::size_t>(part)] = threadsNow();
        ++looked;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (looked < count && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    });
    for (int part = 0; part < count; ++part)
        EXPECT_GE(seen[static_cast<std::size_t>(part)], before + count - 1) << "part " << part;
}

// Every part ends before the failure is passed on, and it is the lowest part's.
TEST(RunParts, RethrowsTheLowestFailureOnceAllHaveEnded) {
    std::atomic<int> ended = 0;
    try {
        RunParts(5, [&](int part) {
            const struct TCount {
                std::atomic<int> &Ended;
                ~TCount() { ++Ended; }
            } count{ended};
            if (part == 1 || part == 3)
                throw std::runtime_error("part " + std::to_string(part));
        });
        FAIL() << "nothing rethrown";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "part 1");
    }
    EXPECT_EQ(ended, 5);
}

// The extended arithmetic of a part is the caller's, whatever word a new thread would start with.
TEST(RunParts, PartsKeepTheCallersControlWord) {
    const unsigned saved = CurrentControlWord();
    // Round toward zero, so that a thread that started with the usual word would differ.
    const unsigned word = StartupControlWord | 0x0C00;
    SetControlWord(word);
    const unsigned caller = CurrentControlWord(); // as the processor reads it back
    std::vector<unsigned> seen(4);
    RunParts(4, [&](int part) { seen[static_cast<std::size_t>(part)] = CurrentControlWord(); });
    SetControlWord(saved);
    for (const unsigned got : seen)
        EXPECT_EQ(got, caller) << std::hex << got;
}

TEST(UsableProcessors, AtLeastOneAndNoMoreThanTheMachineHas) {
    EXPECT_GE(UsableProcessors(), 1);
    EXPECT_LE(UsableProcessors(),
              static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_GE(ThreadStackBytes(), std::uint64_t{64} << 10);
}

} // namespace
} // namespace dizerivuz
