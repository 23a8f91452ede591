#include "Process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
