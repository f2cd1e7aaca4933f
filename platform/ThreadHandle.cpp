#include "platform/ThreadHandle.h"

#include <atomic>
#include <condition_variable>
#include <cxxabi.h>
#include <mutex>
#include <thread>

#include "platform/ThreadEntry.h"

namespace qorv {

namespace {

// What the thread itself touches: it never holds the handle's state, so the last handle can
// go away (and detach) while the thread still runs.
struct Signal {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
};

// Marks the thread finished however its body ends, cancellation included.
class FinishMark {
public:
    explicit FinishMark(std::shared_ptr<Signal> signal) : signal_(std::move(signal)) {}
    ~FinishMark() {
        {
            std::lock_guard<std::mutex> lock(signal_->mutex);
            signal_->finished.store(true);
        }
        signal_->finishedChanged.notify_all();
    }
    FinishMark(const FinishMark &) = delete;
    FinishMark &operator=(const FinishMark &) = delete;

private:
    std::shared_ptr<Signal> signal_;
};

} // namespace

struct ThreadHandle::State {
    std::mutex mutex; // guards thread
    std::thread thread;
    std::shared_ptr<Signal> signal = std::make_shared<Signal>();

    ~State() {
        // A joinable std::thread ends the process when destroyed.
        if (thread.joinable())
            thread.detach();
    }

    // Joins, or detaches when called on the thread itself. Caller holds mutex.
    void JoinLocked() {
        if (!thread.joinable())
            return;
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
};

ThreadHandle ThreadHandle::Start(std::function<void()> body, const char *work) {
    auto state = std::make_shared<State>();
    std::shared_ptr<Signal> signal = state->signal;
    state->thread = platform::StartThread(work, [signal, body = std::move(body)]() {
        FinishMark mark(signal);
        try {
            body();
        } catch (abi::__forced_unwind &) {
            throw; // cancellation must unwind through
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(signal->mutex);
                signal->failure = std::current_exception();
            }
            throw; // told by the thread entry
        }
    });
    return ThreadHandle(std::move(state));
}

bool ThreadHandle::IsFinished() const {
    return state_ && state_->signal->finished.load();
}

bool ThreadHandle::Join(std::chrono::milliseconds timeout) {
    if (!state_)
        return false;
    Signal &signal = *state_->signal;
    {
        std::unique_lock<std::mutex> lock(signal.mutex);
        if (!signal.finishedChanged.wait_for(lock, timeout,
                                             [&signal] { return signal.finished.load(); }))
            return false;
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->JoinLocked();
    return true;
}

void ThreadHandle::Close() {
    if (!state_)
        return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->JoinLocked();
    }
    state_.reset();
}

void ThreadHandle::Detach() {
    if (!state_)
        return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->thread.joinable())
            state_->thread.detach();
    }
    state_.reset();
}

std::exception_ptr ThreadHandle::Failure() const {
    if (!state_)
        return nullptr;
    std::lock_guard<std::mutex> lock(state_->signal->mutex);
    return state_->signal->failure;
}

} // namespace qorv
