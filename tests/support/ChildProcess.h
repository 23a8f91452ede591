#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dizerivuz {

// What a test changes in the environment of the program it starts: variables set (a value) or
// removed (none).
using TEnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// A program started from a test as a user would start it, with no shell between (a name without
// a slash is looked for on PATH), in a home of the test process's own (HOME and the XDG folders
// under it, unless the test sets them): its standard input, output and error are pipes, the output
// and errors kept as they come and read at any time. Whatever the test does, the process is killed
// and reaped when this goes.
class TChildProcess {
public:
    // `input`: the bytes its standard input reads through a pipe; none: it reads /dev/null.
    TChildProcess(const std::string &program, const std::vector<std::string> &arguments,
                  const TEnvironmentChanges &environment = {},
                  const std::optional<std::string> &input = std::nullopt);
    ~TChildProcess();
    TChildProcess(const TChildProcess &) = delete;
    TChildProcess &operator=(const TChildProcess &) = delete;

    // The process id, or -1 if it could not be started.
    pid_t Pid() const { return Id; }
    bool Running();
    // Waits until `ready` holds or the process ends; false if neither happened in time or it
    // ended first.
    bool WaitFor(const std::function<bool()> &ready, std::chrono::milliseconds limit);
    // Waits for the process to end: its wait status, or nothing if it ran on.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit);

    // What it has written so far; once it has ended, all it wrote.
    std::string Output() const;
    std::string Errors() const;

private:
    struct TPipe;
    std::unique_ptr<TPipe> In, Out, Err;
    pid_t Id = -1;
    bool Ended = false;
    int Status = 0;
};

// A run of a program to its end.
struct TChildRun {
    bool Ended = false; // false: still running at the limit, and killed
    int ExitCode = -1;  // -1: it did not end, or was ended by a signal
    int Signal = 0;     // the signal that ended it, if one did
    std::string Output;
    std::string Errors;
};

TChildRun RunToEnd(const std::string &program, const std::vector<std::string> &arguments,
                   const TEnvironmentChanges &environment = {},
                   const std::optional<std::string> &input = std::nullopt,
                   std::chrono::milliseconds limit = std::chrono::minutes(5));

} // namespace dizerivuz
