#include "ChildProcess.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

extern char **environ;

namespace dizerivuz {

// One end of a pipe to the child, and the thread that feeds it or drains it.
struct TChildProcess::TPipe {
    int Fd = -1;
    std::thread Worker;
    mutable std::mutex Lock;
    std::string Text;

    ~TPipe() {
        Finish();
        if (Fd >= 0)
            close(Fd);
    }

    void Drain() {
        Worker = std::thread([this] {
            char buffer[65536];
            ssize_t n = 0;
            while ((n = read(Fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
                if (n > 0) {
                    const std::lock_guard<std::mutex> hold(Lock);
                    Text.append(buffer, static_cast<std::size_t>(n));
                }
        });
    }

    void Feed(std::string bytes) {
        Worker = std::thread([this, bytes = std::move(bytes)] {
            // A child that ends without reading all of it must not end the test with SIGPIPE.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = write(Fd, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            close(Fd);
            Fd = -1;
        });
    }

    // Waits for the thread: all there was once the child's end is closed.
    void Finish() {
        if (Worker.joinable())
            Worker.join();
    }

    std::string Read() const {
        const std::lock_guard<std::mutex> hold(Lock);
        return Text;
    }
};

namespace {

using namespace std::chrono_literals;

// A home of the test process's own, removed when it ends: what the libraries under a program
// keep there (Mesa's shader cache, fontconfig's) is never the user's, and never fails for a user
// whose home cannot be written.
class TOwnHome {
public:
    TOwnHome() {
        const char *temporary = std::getenv("TMPDIR");
        std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") +
                              "/dizerivuz-test-home-XXXXXX";
        if (mkdtemp(pattern.data()))
            Path = pattern;
    }
    ~TOwnHome() {
        std::error_code ignored;
        if (!Path.empty())
            std::filesystem::remove_all(Path, ignored);
    }
    const std::string &operator*() const { return Path; }

private:
    std::string Path;
};

// This process's environment with the test's changes; the home and its folders are the test
// process's own unless the test sets them.
std::vector<std::string> ChildEnvironment(TEnvironmentChanges changes) {
    static const TOwnHome home;
    if (!(*home).empty()) {
        const auto own = [&changes](const char *name, const std::string &path) {
            changes.emplace(name, path); // what the test sets stays
        };
        own("HOME", *home);
        own("XDG_CACHE_HOME", *home + "/.cache");
        own("XDG_CONFIG_HOME", *home + "/.config");
        own("XDG_DATA_HOME", *home + "/.local/share");
    }
    std::vector<std::string> variables;
    for (char **entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (!changes.count(variable.substr(0, variable.find('='))))
            variables.push_back(variable);
    }
    for (const auto &[name, value] : changes)
        if (value)
            variables.push_back(name + "=" + *value);
    return variables;
}

std::vector<char *> Pointers(std::vector<std::string> &words) {
    std::vector<char *> pointers;
    for (std::string &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

TChildProcess::TChildProcess(const std::string &program, const std::vector<std::string> &arguments,
                             const TEnvironmentChanges &environment,
                             const std::optional<std::string> &input)
    : In(std::make_unique<TPipe>()), Out(std::make_unique<TPipe>()),
      Err(std::make_unique<TPipe>()) {
    // Child's end first, parent's second; the parent's ends are not inherited.
    int inputs[2] = {-1, -1}, output[2] = {-1, -1}, errors[2] = {-1, -1};
    if ((input && pipe2(inputs, O_CLOEXEC) != 0) || pipe2(output, O_CLOEXEC) != 0 ||
        pipe2(errors, O_CLOEXEC) != 0) {
        Err->Text = std::string("cannot make pipes: ") + std::strerror(errno) + "\n";
        for (int fd : {inputs[0], inputs[1], output[0], output[1], errors[0], errors[1]})
            if (fd >= 0)
                close(fd);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, inputs[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = ChildEnvironment(environment);
    // The signals a user sends from a terminal act as they would there, even where this test
    // was started with them ignored (as a shell starts a job in the background).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t terminal;
    sigemptyset(&terminal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&terminal, signal);
    posix_spawnattr_setsigdefault(&attributes, &terminal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // A name without a slash is looked for on PATH, as a shell would.
    const int failed = posix_spawnp(&Id, program.c_str(), &actions, &attributes,
                                    Pointers(argv).data(), Pointers(envp).data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {inputs[0], output[1], errors[1]})
        if (fd >= 0)
            close(fd);
    Out->Fd = output[0];
    Err->Fd = errors[0];
    In->Fd = inputs[1];
    if (failed) {
        Id = -1;
        Err->Text = "cannot start " + program + ": " + std::strerror(failed) + "\n";
        return;
    }
    Out->Drain();
    Err->Drain();
    if (input)
        In->Feed(*input);
}

TChildProcess::~TChildProcess() {
    if (Id > 0 && !Ended) {
        kill(Id, SIGKILL);
        waitpid(Id, nullptr, 0);
    }
    // The pipes' threads end once the child's ends are closed.
}

bool TChildProcess::Running() {
    if (Id <= 0)
        return false;
    int status = 0;
    if (!Ended && waitpid(Id, &status, WNOHANG) == Id) {
        Ended = true;
        Status = status;
    }
    return !Ended;
}

bool TChildProcess::WaitFor(const std::function<bool()> &ready, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (ready())
            return true;
        if (!Running())
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::optional<int> TChildProcess::WaitForEnd(std::chrono::milliseconds limit) {
    WaitFor([] { return false; }, limit);
    if (Id <= 0 || Running())
        return std::nullopt;
    return Status;
}

// Once the process has ended, all it wrote.
std::string TChildProcess::Output() const {
    if (Ended)
        Out->Finish();
    return Out->Read();
}

std::string TChildProcess::Errors() const {
    if (Ended)
        Err->Finish();
    return Err->Read();
}

TChildRun RunToEnd(const std::string &program, const std::vector<std::string> &arguments,
                   const TEnvironmentChanges &environment, const std::optional<std::string> &input,
                   std::chrono::milliseconds limit) {
    TChildProcess child(program, arguments, environment, input);
    const std::optional<int> status = child.WaitForEnd(limit);
    TChildRun run;
    run.Ended = status.has_value();
    if (status && WIFEXITED(*status))
        run.ExitCode = WEXITSTATUS(*status);
    if (status && WIFSIGNALED(*status))
        run.Signal = WTERMSIG(*status);
    run.Output = child.Output();
    run.Errors = child.Errors();
    return run;
}

} // namespace dizerivuz
