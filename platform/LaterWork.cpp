#include "platform/LaterWork.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <pthread.h>
#include <unistd.h>
#include <utility>

#include "platform/ThreadEntry.h"

namespace qorv {
namespace platform {

struct LaterWork::State {
    const pid_t maker = getpid();
    std::mutex lock; // guards all below
    std::condition_variable given;
    std::deque<std::function<void()>> queue;
    std::thread thread;
    bool ending = false;
};

namespace {

// Trivially destroyed, so it can still be read after the process's worker is gone.
std::atomic<bool> g_processWorkEnded{false};
// Held over Later's look at the end and its post, and by the end's start: a thread posting
// while exit destroys the worker posts before the end begins, or sees it begun. Constant
// initialised, and destroyed as nothing (it is still taken after the worker's end).
std::mutex g_laterLock;
std::atomic<LaterWork::CheckedHook> g_checkedHook{nullptr};

// A forked child's copy of a worker's state, kept where leak checkers see it: the child may not
// destroy it (see ~LaterWork). Volatile, so the store that nothing reads stays.
void *volatile g_forkedState = nullptr;

// The process that made the process's worker (0 before it is made). A forked child sees
// another pid and never takes the lock below: a thread of its parent may have held it at the
// fork.
std::atomic<pid_t> g_processMaker{0};

bool IsForkedChild() {
    const pid_t maker = g_processMaker.load();
    return maker != 0 && maker != getpid();
}

// The lock is never held across a fork: a fork waits for a Later that is posting, so a child
// forked while the worker is being made does not find the lock taken for ever.
void HoldForFork() {
    g_laterLock.lock();
}
void ReleaseAfterFork() {
    g_laterLock.unlock();
}
const int g_forkHandlers = pthread_atfork(HoldForFork, ReleaseAfterFork, ReleaseAfterFork);

// Runs `work` and lets go of what it holds here; what it throws is told by the thread entry and
// goes no further.
void DoNow(std::function<void()> &work) {
    RunWork("a work done later", work);
    work = nullptr;
}

// The process's worker: says it has ended before it ends, so later callers do their work now.
class ProcessLaterWork {
public:
    ProcessLaterWork() { g_processMaker.store(getpid()); }
    ~ProcessLaterWork() {
        if (IsForkedChild()) {
            // A forked child's exit: its copy of the worker is left as it is (~LaterWork).
            g_processWorkEnded.store(true);
            return;
        }
        std::lock_guard<std::mutex> hold(g_laterLock);
        g_processWorkEnded.store(true);
    }
    LaterWork work;
};

} // namespace

LaterWork::LaterWork() : m_state(new State) {}

LaterWork::~LaterWork() {
    if (getpid() != m_state->maker) {
        // A forked copy: no thread to join, and its lock or queue may have been caught halfway
        // by the fork. Left as they are, never freed: the child is ending.
        g_forkedState = m_state.release();
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        m_state->ending = true;
    }
    m_state->given.notify_all();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

void LaterWork::Post(std::function<void()> work) {
    if (work && !TryPost(work))
        DoNow(work);
}

bool LaterWork::TryPost(std::function<void()> &work) {
    if (getpid() != m_state->maker)
        return false;
    bool queued = false;
    try {
        std::lock_guard<std::mutex> hold(m_state->lock);
        if (!m_state->ending) {
            if (!m_state->thread.joinable())
                m_state->thread = StartThread("the later work thread", [this] { Run(); });
            m_state->queue.push_back(std::move(work));
            queued = true;
        }
    } catch (const std::exception &) {
        // No thread or no room for the entry: now, then.
    }
    if (queued)
        m_state->given.notify_one();
    return queued;
}

void LaterWork::Run() {
    State &state = *m_state;
    std::unique_lock<std::mutex> hold(state.lock);
    for (;;) {
        state.given.wait(hold, [&state] { return state.ending || !state.queue.empty(); });
        if (state.queue.empty())
            return; // ending, and everything given is done
        std::function<void()> work = std::move(state.queue.front());
        state.queue.pop_front();
        hold.unlock();
        DoNow(work);
        hold.lock();
    }
}

void LaterWork::Later(std::function<void()> work) {
    if (!work)
        return;
    if (IsForkedChild()) {
        DoNow(work); // the parent's worker is not this process's
        return;
    }
    bool queued = false;
    {
        std::lock_guard<std::mutex> hold(g_laterLock);
        if (!g_processWorkEnded.load()) {
            // Made at the first call, so it ends before whatever was made earlier, which may
            // still hand it work at its own end (then done now).
            static ProcessLaterWork process;
            if (const CheckedHook hook = g_checkedHook.load())
                hook();
            queued = process.work.TryPost(work);
        }
    }
    // Done outside the lock: the work may hand on work of its own.
    if (!queued)
        DoNow(work);
}

LaterWork::CheckedHook LaterWork::SetCheckedHook(CheckedHook hook) {
    return g_checkedHook.exchange(hook);
}

} // namespace platform
} // namespace qorv
