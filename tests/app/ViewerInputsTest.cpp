// The viewer as a user starts it, on inputs that are not plain pictures and under memory limits:
// it never waits on a file, says on standard error why a load failed, and under any
// address-space limit either runs or fails with a message, never with a signal.
#include "AddressSpaceLimit.h"
#include "BrokenFiles.h"
#include "TemporaryDir.h"
#include "TestPictures.h"
#include "ViewerProcess.h"
#include "XClient.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <X11/X.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dizerivuz {
namespace {

using namespace std::chrono_literals;

// Waits until the viewer's standard error holds text, or it has ended.
bool WaitForErrors(TViewerProcess &viewer, const std::string &text, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (viewer.Errors().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// A FIFO with no writer: opening it to read would wait for ever.
TEST(ViewerInputs, FifoIsRefusedAndTheWindowStillAnswers) {
    TTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath(QStringLiteral("picture.bmp")).toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TViewerProcess viewer({fifo});
    ASSERT_GT(viewer.Pid(), 0);
    const unsigned long window = viewer.WaitForWindow(60s, "Dizerivuz");
    ASSERT_NE(window, 0u) << viewer.Errors();
    const unsigned long box = viewer.WaitForWindow(60s, "Ошибка");
    ASSERT_NE(box, 0u) << viewer.Errors();
    EXPECT_TRUE(WaitForErrors(viewer, "dizerivuz: " + fifo + ": not a regular file", 30s))
        << viewer.Errors();

    // The box answers its key, and then the window its own.
    ASSERT_TRUE(testx::SendKey(box, "Escape"));
    for (int i = 0; i < 300 && testx::FindViewableWindowOf(viewer.Pid(), "Ошибка"); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(testx::FindViewableWindowOf(viewer.Pid(), "Ошибка"), 0u) << "the box stayed open";
    ASSERT_TRUE(testx::FocusWindow(window));
    ASSERT_TRUE(testx::SendKey(window, "q", ControlMask));
    const std::optional<int> status = viewer.WaitForEnd(10s);
    ASSERT_TRUE(status.has_value()) << "Ctrl+Q was not answered";
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// Closes every box the viewer has open with its key, then the window; the exit status. A box
// may come up only after the window (the load runs once the window is shown) and then holds
// the close: until the viewer has ended, each box that is open is closed, then the window.
std::optional<int> CloseAll(TViewerProcess &viewer, unsigned long window) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
        if (const unsigned long box = testx::FindViewableWindowOf(viewer.Pid(), "Ошибка")) {
            testx::SendKey(box, "Escape");
            std::this_thread::sleep_for(100ms);
            continue;
        }
        testx::SendDeleteWindow(window);
        if (const std::optional<int> status = viewer.WaitForEnd(1s))
            return status;
    }
    return std::nullopt;
}

// The reason of each refused file, on standard error after the program's name, beside the box.
TEST(ViewerInputs, PrintsTheReasonOfEveryRefusedFile) {
    fixtures::TFolder folder;
    for (const fixtures::TBrokenFile &file :
         fixtures::BrokenFiles(folder, QStringLiteral(DIZERIVUZ_BMPSUITE))) {
        SCOPED_TRACE(file.What);
        const std::string name = file.Path.toStdString();
        TViewerProcess viewer({name});
        ASSERT_GT(viewer.Pid(), 0);
        EXPECT_NE(viewer.WaitForWindow(60s, "Ошибка"), 0u) << viewer.Errors();
        EXPECT_TRUE(WaitForErrors(viewer, "dizerivuz: " + name + ": " + file.Reason, 30s))
            << viewer.Errors();
    }
}

// Under an address-space limit the panes fit in, a small picture loads and is drawn: what the
// panes have taken already is not counted again in the load. Where not even the panes fit, the
// viewer says so when it starts, and the picture still loads.
TEST(ViewerInputs, ASmallPictureLoadsUnderAHalfGigabyteLimit) {
    SKIP_WITHOUT_ADDRESS_SPACE_LIMITS();
    TTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("green.bmp"));
    ASSERT_TRUE(WriteTestPicture(picture, Solid({6, 6}, qRgb(0, 255, 0))));
    TViewerProcess viewer({picture.toStdString()},
                          {"env", "-u", "LP_NUM_THREADS", "prlimit", "--as=536870912"});
    ASSERT_GT(viewer.Pid(), 0);
    const unsigned long window = viewer.WaitForWindow(60s, "Dizerivuz");
    ASSERT_NE(window, 0u) << viewer.Errors();
    const auto green = [](unsigned r, unsigned g, unsigned b) { return g > 100 && r + b < g / 2; };
    const bool settled = viewer.WaitFor(
        [&] {
            return testx::CountPixels(window, green) > 0 ||
                   viewer.Errors().find("dizerivuz: cannot draw: ") != std::string::npos;
        },
        60s);
    EXPECT_TRUE(settled) << "neither drawn nor said why not: " << viewer.Errors();
    EXPECT_EQ(viewer.Errors().find("too large for memory"), std::string::npos) << viewer.Errors();
    const std::optional<int> status = CloseAll(viewer, window);
    ASSERT_TRUE(status.has_value()) << "still running after being closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_EQ(viewer.Errors().find("too large for memory"), std::string::npos) << viewer.Errors();
}

// A picture named in bytes that are not UTF-8 is found and drawn, and a missing one is named on
// standard error as it was given.
TEST(ViewerInputs, APictureNamedInBytesThatAreNotUtf8Loads) {
    TTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString written = dir.filePath(QStringLiteral("green.bmp"));
    ASSERT_TRUE(WriteTestPicture(written, Solid({6, 6}, qRgb(0, 255, 0))));
    const std::string picture = dir.filePath(QStringLiteral("gr")).toStdString() + "\xFCn.bmp";
    ASSERT_EQ(rename(QFile::encodeName(written).constData(), picture.c_str()), 0);
    TViewerProcess viewer({picture});
    ASSERT_GT(viewer.Pid(), 0);
    const unsigned long window = viewer.WaitForWindow(60s, "Dizerivuz");
    ASSERT_NE(window, 0u) << viewer.Errors();
    const auto green = [](unsigned r, unsigned g, unsigned b) { return g > 100 && r + b < g / 2; };
    EXPECT_TRUE(viewer.WaitFor([&] { return testx::CountPixels(window, green) > 0; }, 60s))
        << viewer.Errors();
    EXPECT_EQ(testx::FindViewableWindowOf(viewer.Pid(), "Ошибка"), 0u) << viewer.Errors();
    ASSERT_TRUE(CloseAll(viewer, window).has_value());

    const std::string missing = dir.filePath(QStringLiteral("m")).toStdString() + "\xFC.bmp";
    TViewerProcess refused({missing});
    ASSERT_GT(refused.Pid(), 0);
    EXPECT_TRUE(WaitForErrors(refused, "dizerivuz: " + missing + ": no such file", 60s))
        << refused.Errors();
}

// Standard input, output and error closed by whoever started the viewer: /dev/null takes their
// places before anything else opens a file, so that no connection or file of the viewer's is
// written to as standard output or error.
TEST(ViewerInputs, ClosedStandardDescriptorsTakeNoFileOfTheViewer) {
    TViewerProcess viewer({DIZERIVUZ_EXAMPLES "/terrain.bmp"},
                          {"sh", "-c", R"(exec "$0" "$@" <&- >&- 2>&-)"});
    ASSERT_GT(viewer.Pid(), 0);
    const unsigned long window = viewer.WaitForWindow(60s, "Dizerivuz");
    ASSERT_NE(window, 0u);
    for (int fd = 0; fd < 3; ++fd) {
        const std::string link =
            "/proc/" + std::to_string(viewer.Pid()) + "/fd/" + std::to_string(fd);
        char target[256] = {};
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        EXPECT_EQ(std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0), "/dev/null")
            << "descriptor " << fd;
    }
    ASSERT_TRUE(CloseAll(viewer, window).has_value());
}

// From a quarter of a gigabyte to eight, with the driver's own number of threads: the viewer
// comes up, loads or refuses its picture,
// says why it cannot draw if it cannot, and ends normally when closed.
TEST(ViewerInputs, RunsOrSaysWhyUnderEveryAddressSpaceLimit) {
    SKIP_WITHOUT_ADDRESS_SPACE_LIMITS();
    const std::string picture = DIZERIVUZ_EXAMPLES "/terrain.bmp";
    for (const int mib : {256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 8192}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        TViewerProcess viewer({picture}, {"env", "-u", "LP_NUM_THREADS", "prlimit",
                                          "--as=" + std::to_string(std::uint64_t(mib) << 20)});
        ASSERT_GT(viewer.Pid(), 0);
        const unsigned long window = viewer.WaitForWindow(60s, "Dizerivuz");
        ASSERT_NE(window, 0u) << viewer.Errors();
        const std::optional<int> status = CloseAll(viewer, window);
        ASSERT_TRUE(status.has_value()) << "still running after being closed";
        ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status << "\n" << viewer.Errors();
        EXPECT_EQ(WEXITSTATUS(*status), 0) << viewer.Errors();
        // What it said about memory, it said in its own name.
        std::istringstream errors(viewer.Errors());
        for (std::string line; std::getline(errors, line);) {
            if (line.find("memory") != std::string::npos ||
                line.find("cannot draw") != std::string::npos) {
                EXPECT_EQ(line.rfind("dizerivuz: ", 0), 0u) << line;
            }
        }
    }
}

} // namespace
} // namespace dizerivuz
