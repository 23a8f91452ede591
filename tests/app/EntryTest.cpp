#include "FloatingPoint.h"
#include "TestPictures.h"
#include "ViewerProcess.h"
#include "WindowFixture.h"
#include "XClient.h"

#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

namespace dizerivuz {
namespace {

using namespace std::chrono_literals;

// Bit 6 of the x87 control word is reserved: the processor keeps it set whatever is loaded.
constexpr unsigned ReservedBit = 0x40;

#if defined(__x86_64__)
TEST_F(WindowTest, ControlWordOutlivesContextsAndFrames) {
    LetTicksRun();
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    EXPECT_EQ(word | ReservedBit, StartupControlWord | ReservedBit);
}
#endif

#if defined(__x86_64__)
// The x87 control word of a running process's main thread, read by briefly stopping it.
std::optional<unsigned> ControlWordOf(pid_t pid) {
    if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0)
        return std::nullopt;
    std::optional<unsigned> word;
    int status = 0;
    if (ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0 &&
        waitpid(pid, &status, __WALL) == pid && WIFSTOPPED(status)) {
        user_fpregs_struct registers{};
        if (ptrace(PTRACE_GETFPREGS, pid, nullptr, &registers) == 0)
            word = registers.cwd;
    }
    ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    return word;
}
#endif

TEST(ViewerProcessTest, StartsWithItsWindowAndEndsWithStatusZeroWhenClosed) {
    // A picture of one colour that nothing else on the screen has: once it shows, frames have
    // been drawn with the contexts.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("magenta.bmp"));
    ASSERT_TRUE(WriteTestPicture(picture, Solid({40, 30}, qRgb(255, 0, 255))));
    TViewerProcess viewer({picture.toStdString()});
    ASSERT_GT(viewer.Pid(), 0);
    const unsigned long window = viewer.WaitForWindow(60s);
    ASSERT_NE(window, 0u) << viewer.Errors();
    const auto magenta = [](unsigned r, unsigned g, unsigned b) {
        return r == 255 && g == 0 && b == 255;
    };
    ASSERT_TRUE(viewer.WaitFor([&] { return testx::CountPixels(window, magenta) > 0; }, 120s))
        << "the picture never showed\n"
        << viewer.Errors();

#if defined(__x86_64__)
    const std::optional<unsigned> word = ControlWordOf(viewer.Pid());
    const int traceError = word ? 0 : errno;
#endif

    ASSERT_TRUE(testx::SendDeleteWindow(window));
    const std::optional<int> status = viewer.WaitForEnd(60s);
    ASSERT_TRUE(status.has_value()) << "the viewer did not end when its window was closed";
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string errors = viewer.Errors();
    EXPECT_EQ(errors.find("swapBuffers"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("makeCurrent"), std::string::npos) << errors;

#if defined(__x86_64__)
    if (word) {
        EXPECT_EQ(*word | ReservedBit, StartupControlWord | ReservedBit);
    } else if (traceError == EPERM || traceError == EACCES) {
        GTEST_SKIP() << "this system forbids tracing the viewer, so its control word is unread";
    } else {
        ADD_FAILURE() << "could not read the viewer's control word: " << std::strerror(traceError);
    }
#endif
}

// The picture argument through the real entry point: the load command's box comes up over the
// window once it is there, also after Qt's own options.
TEST(ViewerProcessTest, MissingPictureArgumentShowsItsBoxOverTheWindow) {
    const std::vector<std::string> commandLines[] = {
        {"/nonexistent/folder/picture.bmp"},
        {"-platform", "xcb", "/nonexistent/folder/picture.bmp"},
    };
    for (const std::vector<std::string> &arguments : commandLines) {
        TViewerProcess viewer(arguments);
        ASSERT_GT(viewer.Pid(), 0);
        EXPECT_NE(viewer.WaitForWindow(60s, "Dizerivuz"), 0u) << viewer.Errors();
        EXPECT_NE(viewer.WaitForWindow(60s, "Ошибка"), 0u) << viewer.Errors();
    }
}

// Qt takes its own options off the command line before the viewer looks at it: no box.
TEST(ViewerProcessTest, QtOptionsAloneAreNoUsageError) {
    TViewerProcess viewer({"-platform", "xcb"});
    ASSERT_GT(viewer.Pid(), 0);
    const unsigned long window = viewer.WaitForWindow(60s, "Dizerivuz");
    ASSERT_NE(window, 0u) << viewer.Errors();
    // The command line is looked at as soon as the loop runs, before the window is mapped: once
    // the viewer has answered a ping, a box it opened for it would be mapped.
    ASSERT_TRUE(testx::Answers(window, 60s)) << viewer.Errors();
    EXPECT_EQ(testx::FindViewableWindowOf(viewer.Pid(), "Ошибка"), 0u);
}

} // namespace
} // namespace dizerivuz
