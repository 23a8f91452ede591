#include "Process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <fstream>
#include <new>
#include <thread>

namespace dizerivuz {
namespace {

// Lines with a unit, lines with a count and lines with words, as /proc writes them.
TEST(ProcFigure, ReadsTheNumberOfItsKeyOnly) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string file = folder.filePath(QStringLiteral("status")).toStdString();
    std::ofstream(file) << "Name:\tdizerivuz\nUmask:\t0022\nVmSize:\t  123456 kB\n"
                           "Threads:\t7\nVmRSS:\t 4096 kB\nVm:\n";
    EXPECT_EQ(ProcFigure(file.c_str(), "VmSize:"), 123456u);
    EXPECT_EQ(ProcFigure(file.c_str(), "Threads:"), 7u);
    EXPECT_EQ(ProcFigure(file.c_str(), "VmRSS:"), 4096u);
    EXPECT_EQ(ProcFigure(file.c_str(), "VmData:"), std::nullopt);
    EXPECT_EQ(ProcFigure(file.c_str(), "Name:"), std::nullopt);
    EXPECT_EQ(
        ProcFigure(folder.filePath(QStringLiteral("missing")).toUtf8().constData(), "VmSize:"),
        std::nullopt);
}

TEST(ProcFigure, ThisProcessHasItsSizes) {
    EXPECT_GT(ProcessStatusBytes("VmSize:"), ProcessStatusBytes("VmRSS:"));
    EXPECT_GT(ProcessStatusBytes("VmRSS:"), 0u);
    EXPECT_EQ(ProcessStatusBytes("NoSuchKey:"), 0u);
    EXPECT_GT(ProcFigure("/proc/meminfo", "MemAvailable:").value_or(0), 0u);
}

// Mesa's 520 KiB buffers come from the heap, not a mapping each (glibc's allocator only).
TEST(SetAllocatorThresholds, BlocksUnderAMebibyteComeFromTheHeap) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's allocator is not the one serving allocations here";
#else
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") || std::getenv("MALLOC_TRIM_THRESHOLD_") ||
        std::getenv("MALLOC_TOP_PAD_") || std::getenv("MALLOC_MMAP_MAX_") ||
        std::getenv("GLIBC_TUNABLES"))
        GTEST_SKIP() << "the environment sets glibc's allocator, and wins";
    SetAllocatorThresholds();
    const std::size_t mapped = mallinfo2().hblks;
    void *const buffer = std::malloc(532480 - 16);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mapped);
    std::free(buffer);
#endif
}

// glibc's own setting in the environment of a process is kept: the same buffer gets a mapping.
TEST(SetAllocatorThresholdsDeathTest, TheEnvironmentsThresholdWins) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's allocator is not the one serving allocations here";
#else
    // The child is this program started afresh, so that glibc reads the setting at its start;
    // it runs this test again, and the mark tells it the setting is the parent's.
    const char *const mark = "DIZERIVUZ_TEST_MMAP_THRESHOLD";
    if (!std::getenv(mark) &&
        (std::getenv("MALLOC_MMAP_THRESHOLD_") || std::getenv("GLIBC_TUNABLES")))
        GTEST_SKIP() << "the environment sets glibc's allocator already";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv(mark, "1", 1);
    setenv("MALLOC_MMAP_THRESHOLD_", "131072", 1);
    EXPECT_EXIT(
        {
            SetAllocatorThresholds();
            const std::size_t mapped = mallinfo2().hblks;
            void *volatile buffer = std::malloc(532480 - 16);
            const bool ownMapping = buffer && mallinfo2().hblks == mapped + 1;
            std::free(buffer);
            std::_Exit(ownMapping ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("MALLOC_MMAP_THRESHOLD_");
    unsetenv(mark);
#endif
}

// Out of memory where nothing catches it, even on another thread: a message and exit 1.
TEST(ProcessDeathTest, UncaughtOutOfMemoryIsAMessageAndExitOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ExitOnUncaughtOutOfMemory("dizerivuz-test");
            std::thread([] { throw std::bad_alloc(); }).join();
        },
        ::testing::ExitedWithCode(1), "^dizerivuz-test: out of memory\n$");
}

} // namespace
} // namespace dizerivuz
