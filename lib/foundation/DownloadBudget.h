#pragma once
// The time the downloads of data files named by URL may take together on one thread while a
// budget holds. A frame runs on its host's thread, often the host's window loop: a server that
// sends a byte now and then never stalls, and would hold that loop as long as it likes, so the
// frame gives its downloads one budget and a download that outlasts it is cut short. A budget may
// also draw on an allowance that outlives it (a whole play's): frame after frame of slow files
// then adds up to that allowance and no more.
#include <atomic>
#include <chrono>

namespace qorv {

class DownloadBudget {
public:
    using Clock = std::chrono::steady_clock;

    //! Downloads on this thread share `ms` milliseconds until the object goes, and no more than
    //! `allowance` holds (when given; it is spent as they wait, and must outlive the object).
    //! Within a budget that holds already, the outer one stays in force.
    explicit DownloadBudget(long ms, std::atomic<long> *allowance = nullptr)
        : m_installed(!Current().active) {
        if (m_installed)
            Current() = Limit{true, ms, 0, allowance};
    }
    ~DownloadBudget() {
        if (m_installed)
            Current() = Limit{};
    }
    DownloadBudget(const DownloadBudget &) = delete;
    DownloadBudget &operator=(const DownloadBudget &) = delete;

    //! A remainder shorter than this counts as spent: no transfer fits in it, and the client's
    //! clock and the budget's need not agree to the millisecond.
    static constexpr long kLeastMs = 50;

    //! Milliseconds left on this thread: -1 when no budget holds, 0 when it is spent.
    static long RemainingMs() {
        const Limit &limit = Current();
        if (!limit.active)
            return -1;
        long left = limit.ms - limit.spentMs;
        if (limit.allowance != nullptr && limit.allowance->load() < left)
            left = limit.allowance->load();
        return left >= kLeastMs ? left : 0;
    }
    //! The whole budget that holds on this thread, in milliseconds; 0 when none holds.
    static long TotalMs() { return Current().active ? Current().ms : 0; }
    //! Counts the time a download took since `start` against the budget that holds, if any.
    static void Spend(Clock::time_point start) {
        Limit &limit = Current();
        if (!limit.active)
            return;
        const long spent = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        limit.spentMs += spent;
        if (limit.allowance != nullptr)
            limit.allowance->fetch_sub(spent);
    }

private:
    struct Limit {
        bool active = false;
        long ms = 0;
        long spentMs = 0;
        std::atomic<long> *allowance = nullptr;
    };
    static Limit &Current() {
        static thread_local Limit limit;
        return limit;
    }

    bool m_installed;
};

} // namespace qorv
