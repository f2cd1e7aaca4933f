#include "ProgressWatchdog.h"

#include <cstdio>
#include <cstdlib>

namespace playertest {

ProgressWatchdog::ProgressWatchdog(const char *what, const std::atomic<std::uint64_t> &progress,
                                   std::chrono::seconds limit) {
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
                std::abort();
            }
        }
    });
}

ProgressWatchdog::~ProgressWatchdog() {
    Done();
    thread_.join();
}

void ProgressWatchdog::Done() {
    std::lock_guard<std::mutex> lock(m_);
    done_ = true;
    cv_.notify_all();
}

} // namespace playertest
