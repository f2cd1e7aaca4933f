#pragma once
// The time the downloads of data files named by URL may take on one thread while a budget
// holds. A frame runs on its host's thread, often the host's window loop: a server that sends
// a byte now and then never stalls, and would hold that loop as long as it likes, so the frame
// gives its downloads one budget and a download that outlasts it is cut short.
#include <chrono>

namespace qorv {

class DownloadBudget {
public:
    using Clock = std::chrono::steady_clock;

    //! Downloads on this thread share `ms` milliseconds from now until the object goes; an
    //! outer budget that ends sooner still holds.
    explicit DownloadBudget(long ms) : m_previous(Current()) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
        if (!m_previous.active || end < m_previous.end)
            Current() = Limit{true, end, ms};
    }
    ~DownloadBudget() { Current() = m_previous; }
    DownloadBudget(const DownloadBudget &) = delete;
    DownloadBudget &operator=(const DownloadBudget &) = delete;

    //! Milliseconds left on this thread: -1 when no budget holds, 0 when it is spent.
    static long RemainingMs() {
        const Limit &limit = Current();
        if (!limit.active)
            return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit.end - Clock::now());
        return left.count() > 0 ? static_cast<long>(left.count()) : 0;
    }
    //! The whole budget that holds on this thread, in milliseconds; 0 when none holds.
    static long TotalMs() { return Current().active ? Current().ms : 0; }

private:
    struct Limit {
        bool active = false;
        Clock::time_point end;
        long ms = 0;
    };
    static Limit &Current() {
        static thread_local Limit limit;
        return limit;
    }

    Limit m_previous;
};

} // namespace qorv
