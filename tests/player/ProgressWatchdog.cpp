/*
 * A helper thread polls a counter about once a second and restarts its clock whenever the value
 * has changed. Once the limit is exceeded without a change, it prints a message, dumps the stacks
 * and aborts. Done, which the destructor also calls before joining, wakes the thread and ends it.
 */
#include "ProgressWatchdog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace playertest {

ProgressWatchdog::ProgressWatchdog(const char *what, const std::atomic<std::uint64_t> &progress,
                                   std::chrono::seconds limit) {
    // The thread reads `what` and `progress` until it ends, so both must outlive it.
    thread_ = std::thread([this, what, &progress, limit] {
        std::unique_lock<std::mutex> lock(m_);
        std::uint64_t seen = progress.load();
        auto since = std::chrono::steady_clock::now();
        while (!cv_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
            const std::uint64_t now = progress.load();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > limit) {
                std::fprintf(stderr, "%s: no progress for %d s, a hang\n", what,
                             static_cast<int>(limit.count()));
                DumpThreads();
                std::abort();
            }
        }
    });
}

// Every thread's stack on stderr, when gdb is there: a hang on a CI machine is otherwise
// only a line saying that it happened.
void ProgressWatchdog::DumpThreads() {
    if (std::system("command -v gdb >/dev/null 2>&1") != 0) {
        return;
    }
    // Redirection order matters: gdb's output goes to our stderr, then its own error messages are
    // dropped.
    const std::string command = "gdb -batch -nx -p " + std::to_string(getpid()) +
                                " -ex 'thread apply all bt' 1>&2 2>/dev/null";
    std::fflush(stderr);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "(gdb could not read the threads)\n");
    }
}

ProgressWatchdog::~ProgressWatchdog() {
    Done();
    thread_.join();
}

void ProgressWatchdog::Done() {
    // With the lock held, done_ cannot change between the thread's check and its wait, which would
    // delay the wake-up.
    std::lock_guard<std::mutex> lock(m_);
    done_ = true;
    cv_.notify_all();
}

} // namespace playertest
