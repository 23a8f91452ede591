#pragma once

#include "XClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace dizerivuz {

// The viewer as a process of its own, its standard error kept in a file; with a launcher
// ({"prlimit", "--as=..."}), started through it.
class TViewerProcess {
public:
    explicit TViewerProcess(const std::vector<std::string> &arguments = {},
                            const std::vector<std::string> &launcher = {}) {
        char errors[] = "/tmp/dizerivuz-viewer-XXXXXX";
        const int fd = mkstemp(errors);
        EXPECT_GE(fd, 0);
        close(fd);
        ErrorsPath = errors;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors, O_WRONLY | O_TRUNC, 0);
        std::vector<char *> argv;
        for (const std::string &word : launcher)
            argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(const_cast<char *>(DIZERIVUZ_VIEWER));
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawnp(&Pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    ~TViewerProcess() {
        if (Pid > 0 && !Ended) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        unlink(ErrorsPath.c_str());
    }

    // Waits for the process to end; its wait status, or nothing if it ran on.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(Pid, &status, WNOHANG) == Pid) {
                Ended = true;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

    unsigned long WaitForWindow(std::chrono::milliseconds limit, const char *title = nullptr) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until && !Ended) {
            if (const unsigned long window = testx::FindViewableWindowOf(Pid, title))
                return window;
            int status = 0;
            if (waitpid(Pid, &status, WNOHANG) == Pid)
                Ended = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

    std::string Errors() const {
        std::ifstream in(ErrorsPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    pid_t Pid = -1;

private:
    std::string ErrorsPath;
    bool Ended = false;
};

} // namespace dizerivuz
