#include "ChildProcess.h"
#include "TestPictures.h"
#include "XClient.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace dizerivuz {
namespace {

using namespace std::chrono_literals;

// Started and closed through its window, with and without a picture loaded, and closed while a
// box is open, the viewer ends with status 0 and, in the sanitizer build, without any report:
// no leak of its own, no use of what the teardown released.
TEST(TeardownTest, ViewerClosedThroughItsWindowEndsCleanlyWithAndWithoutAPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picturePath = dir.filePath(QStringLiteral("picture.bmp"));
    ASSERT_TRUE(WriteTestPicture(
        picturePath, {{31, 23}, [](int x, int y) { return qRgb(x * 8, y * 11, 200 - x * 3); }}));
    const std::string picture = picturePath.toStdString();

    const struct {
        const char *What;
        const char *Program;
        std::vector<std::string> Arguments;
        const char *Before; // on standard output before the window is closed
        const char *After;  // on standard output once the viewer has ended
    } runs[] = {
        {"no picture", DIZERIVUZ_VIEWER, {}, nullptr, nullptr},
        {"a picture loaded",
         DIZERIVUZ_VIEWER_WITH_PICTURE,
         {picture},
         "loaded 31x23, 0 messages",
         nullptr},
        // Closed while a modal loop runs: the application's loop ends, the command that opened
        // the box runs to its end, and only then is the window destroyed.
        {"closed in the open dialog",
         DIZERIVUZ_VIEWER_WITH_PICTURE,
         {picture, "open-dialog"},
         "box open",
         "loaded 31x23, 0 messages"},
        {"closed in a message box",
         DIZERIVUZ_VIEWER_WITH_PICTURE,
         {picture, "message-box"},
         "box open",
         nullptr},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.What);
        TChildProcess viewer(run.Program, run.Arguments);
        ASSERT_GT(viewer.Pid(), 0) << viewer.Errors();
        unsigned long window = 0;
        ASSERT_TRUE(viewer.WaitFor(
            [&] { return (window = testx::FindViewableWindowOf(viewer.Pid())) != 0; }, 120s))
            << viewer.Errors();
        if (run.Before) {
            ASSERT_TRUE(viewer.WaitFor(
                [&] { return viewer.Output().find(run.Before) != std::string::npos; }, 120s))
                << viewer.Output() << viewer.Errors();
        }
        // Frames of whatever it holds, before it is closed; the viewer itself cannot say so, but
        // its loop runs once it answers.
        if (run.Program == std::string(DIZERIVUZ_VIEWER)) {
            ASSERT_TRUE(testx::Answers(window, 120s)) << viewer.Errors();
        } else {
            ASSERT_TRUE(viewer.WaitFor(
                [&] { return viewer.Output().find("3 frames") != std::string::npos; }, 120s))
                << viewer.Output() << viewer.Errors();
        }
        ASSERT_TRUE(testx::SendDeleteWindow(window));
        const std::optional<int> status = viewer.WaitForEnd(300s);
        ASSERT_TRUE(status.has_value()) << "the viewer did not end when its window was closed";
        ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status << "\n" << viewer.Errors();
        EXPECT_EQ(WEXITSTATUS(*status), 0) << viewer.Errors();
        const std::string errors = viewer.Errors();
        for (const char *report :
             {"ERROR: LeakSanitizer", "ERROR: AddressSanitizer", ": runtime error: "})
            EXPECT_EQ(errors.find(report), std::string::npos) << errors;
        if (run.After) {
            EXPECT_NE(viewer.Output().find(run.After), std::string::npos) << viewer.Output();
        }
    }
}

} // namespace
} // namespace dizerivuz
