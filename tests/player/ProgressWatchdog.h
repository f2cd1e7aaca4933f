#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace playertest {

//! Aborts the process when `progress` stands still for `limit` before Done is called: a hang
//! fails the test, a slow run (a loaded machine, an instrumented build) does not.
class ProgressWatchdog {
public:
    //! `what` names the test in the message a hang leaves on stderr.
    ProgressWatchdog(const char *what, const std::atomic<std::uint64_t> &progress,
                     std::chrono::seconds limit);
    ~ProgressWatchdog();
    ProgressWatchdog(const ProgressWatchdog &) = delete;
    ProgressWatchdog &operator=(const ProgressWatchdog &) = delete;

    void Done();

private:
    static void DumpThreads();

    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace playertest
