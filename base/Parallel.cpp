#include "Parallel.h"

#include "FloatingPoint.h"

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace dizerivuz {

int UsableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        if (const int count = CPU_COUNT(&set); count > 0)
            return count;
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? static_cast<int>(processors) : 1;
}

std::uint64_t ThreadStackBytes() {
    pthread_attr_t attributes;
    std::size_t bytes = 0;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &bytes);
        pthread_attr_destroy(&attributes);
    }
    // glibc's own default when nothing is set: 8 MiB.
    return bytes > 0 ? bytes : std::uint64_t{8} << 20;
}

void RunParts(int count, const std::function<void(int part)> &work) {
    if (count <= 0)
        return;
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
    const auto run = [&](int part) {
        try {
            work(part);
        } catch (...) {
            failures[static_cast<std::size_t>(part)] = std::current_exception();
        }
    };
    const unsigned word = CurrentControlWord();
    // Every part waits until the last thread is made: making one maps its stack, which waits
    // for whatever the parts already running hold of the address space (a part that maps
    // gigabytes of fresh memory holds it for milliseconds), so that started one by one they
    // would start milliseconds apart.
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    int inlineFrom = count;
    for (int part = 1; part < count; ++part) {
        try {
            threads.emplace_back([&run, &go, word, part] {
                SetControlWord(word);
                go.wait(false);
                run(part);
            });
        } catch (const std::system_error &) {
            inlineFrom = part; // no more threads: the rest here
            break;
        }
    }
    go = true;
    go.notify_all();
    run(0);
    for (int part = inlineFrom; part < count; ++part)
        run(part);
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace dizerivuz
