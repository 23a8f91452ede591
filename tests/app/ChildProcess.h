/*
 * Starts a program with its output sent to temporary files, lets a test poll for its end or its
 * window, and kills and reaps it on destruction if it is still running. The system hands out a
 * wait status once, so Ended records that some method has collected it and the pid no longer
 * belongs to the child. Only WaitForEnd passes the status on: call it before Running or
 * WaitForWindow can see the end if the status matters.
 */
#pragma once

#include "XClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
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

// A program run as a child process (found on PATH unless a path is given), its standard output
// and error caught in files; the environment is this process's with `changes` applied (a value
// sets, nothing removes).
class TChildProcess {
public:
    using TEnvironment = std::map<std::string, std::optional<std::string>>;

    TChildProcess(const std::string &program, const std::vector<std::string> &arguments,
                  const TEnvironment &changes = {}) {
        OutputPath = TemporaryFile();
        ErrorsPath = TemporaryFile();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // No O_CREAT: TemporaryFile has already created both files. Input comes from /dev/null, so
        // a child that reads it meets the end at once instead of waiting.
        posix_spawn_file_actions_addopen(&actions, 1, OutputPath.c_str(), O_WRONLY | O_TRUNC, 0);
        posix_spawn_file_actions_addopen(&actions, 2, ErrorsPath.c_str(), O_WRONLY | O_TRUNC, 0);
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char **entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            // A changed name is left out here and added below, so it never appears twice: FOO=1
            // with a change of FOO to 2 leaves just FOO=2. A change without a value therefore
            // removes the variable.
            if (!changes.contains(text.substr(0, text.find('='))))
                environment.push_back(text);
        }
        for (const auto &[name, value] : changes)
            if (value)
                environment.push_back(name + "=" + *value);
        // Pointers are taken only once `environment` has its final size; another push_back could
        // move the strings and leave them dangling.
        std::vector<char *> envp;
        for (std::string &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // posix_spawnp returns the error number itself, with 0 for success.
        EXPECT_EQ(posix_spawnp(&Pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
    }

    ~TChildProcess() {
        // After a collected end the pid may belong to another process, so it must not be
        // signalled. The waitpid after the kill keeps a zombie from staying behind.
        if (Pid > 0 && !Ended) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        unlink(OutputPath.c_str());
        unlink(ErrorsPath.c_str());
    }

    // Waits for the process to end; its wait status, or nothing if it ran on. `windowSeen`, if
    // given, tells whether a window of the process was mapped meanwhile.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit, bool *windowSeen = nullptr) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            // Only ever set to true, so the caller starts it as false. A window that comes and
            // goes between two polls, 20 ms apart, is missed.
            if (windowSeen && testx::FindViewableWindowOf(Pid))
                *windowSeen = true;
            int status = 0;
            if (waitpid(Pid, &status, WNOHANG) == Pid) {
                Ended = true;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The time is up but the child is left running; the destructor stops it if nothing else
        // does.
        return std::nullopt;
    }

    // The mapped window of the process (with that title, if given), once there, or 0.
    unsigned long WaitForWindow(std::chrono::milliseconds limit, const char *title = nullptr) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until && !Ended) {
            if (const unsigned long window = testx::FindViewableWindowOf(Pid, title))
                return window;
            int status = 0;
            // A process that has ended will map no window, so the loop stops here without using up
            // the limit.
            if (waitpid(Pid, &status, WNOHANG) == Pid)
                Ended = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

    bool Running() {
        int status = 0;
        if (!Ended && waitpid(Pid, &status, WNOHANG) == Pid)
            Ended = true;
        return !Ended;
    }

    // Can be read while the child runs; it then gives what has reached the file so far.
    std::string Output() const { return Contents(OutputPath); }
    std::string Errors() const { return Contents(ErrorsPath); }

    pid_t Pid = -1;

private:
    static std::string TemporaryFile() {
        char name[] = "/tmp/dizerivuz-child-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        // Only the name is needed from here on: the child opens the file again by its path.
        close(fd);
        return name;
    }

    static std::string Contents(const std::string &path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string OutputPath;
    std::string ErrorsPath;
    bool Ended = false;
};

} // namespace dizerivuz
