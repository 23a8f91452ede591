#include "XClient.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace dizerivuz {
namespace {

using namespace std::chrono_literals;

std::string ReadAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of a viewer program, its output kept in files.
class TViewerRun {
public:
    TViewerRun(const char *program, const std::vector<std::string> &arguments,
               const std::string &folder)
        : OutputPath(folder + "/stdout"), ErrorsPath(folder + "/stderr") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, OutputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, ErrorsPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char *> argv{const_cast<char *>(program)};
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&Pid, program, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    ~TViewerRun() {
        if (Pid > 0 && !Ended) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }

    bool Running() {
        int status = 0;
        if (!Ended && waitpid(Pid, &status, WNOHANG) == Pid) {
            Ended = true;
            Status = status;
        }
        return !Ended;
    }

    // Waits until `ready` holds or the process ends; false if neither happened in time.
    bool WaitFor(const std::function<bool()> &ready, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (ready())
                return true;
            if (!Running())
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::optional<int> WaitForEnd(std::chrono::seconds limit) {
        WaitFor([] { return false; }, limit);
        return Running() ? std::nullopt : std::optional<int>(Status);
    }

    std::string Output() const { return ReadAll(OutputPath); }
    std::string Errors() const { return ReadAll(ErrorsPath); }

    pid_t Pid = -1;

private:
    std::string OutputPath;
    std::string ErrorsPath;
    bool Ended = false;
    int Status = 0;
};

// Started and closed through its window, with and without a picture loaded, and closed while a
// box is open, the viewer ends with status 0 and, in the sanitizer build, without any report:
// no leak of its own, no use of what the teardown released.
TEST(TeardownTest, ViewerClosedThroughItsWindowEndsCleanlyWithAndWithoutAPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(31, 23, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 8, y * 11, 200 - x * 3));
    const std::string picture = dir.filePath(QStringLiteral("picture.bmp")).toStdString();
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "BMP"));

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
    int index = 0;
    for (const auto &run : runs) {
        SCOPED_TRACE(run.What);
        const std::string folder = dir.filePath(QString::number(++index)).toStdString();
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        TViewerRun viewer(run.Program, run.Arguments, folder);
        ASSERT_GT(viewer.Pid, 0);
        unsigned long window = 0;
        ASSERT_TRUE(viewer.WaitFor(
            [&] { return (window = testx::FindViewableWindowOf(viewer.Pid)) != 0; }, 120s))
            << viewer.Errors();
        if (run.Before) {
            ASSERT_TRUE(viewer.WaitFor(
                [&] { return viewer.Output().find(run.Before) != std::string::npos; }, 120s))
                << viewer.Output() << viewer.Errors();
        }
        // Frames of whatever it holds, before it is closed.
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(testx::SendDeleteWindow(window));
        const std::optional<int> status = viewer.WaitForEnd(300s);
        ASSERT_TRUE(status.has_value()) << "the viewer did not end when its window was closed";
        ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status << "\n" << viewer.Errors();
        EXPECT_EQ(WEXITSTATUS(*status), 0) << viewer.Errors();
        const std::string errors = viewer.Errors();
        for (const char *report : {"LeakSanitizer", "AddressSanitizer", "runtime error:"})
            EXPECT_EQ(errors.find(report), std::string::npos) << errors;
        if (run.After) {
            EXPECT_NE(viewer.Output().find(run.After), std::string::npos) << viewer.Output();
        }
    }
}

} // namespace
} // namespace dizerivuz
