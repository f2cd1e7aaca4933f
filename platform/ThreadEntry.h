#pragma once
// The one way into a thread of ours and out of a C library's callback. Every thread the engine
// and the programs start runs its body through here, and so does every piece of work a
// long-lived thread does for someone (a talk, a load): whatever escapes is caught, told once as
// an ERROR naming the work, and ends that work only, never the host process. A C library's
// callback runs its body through RunWork too and turns a false into the library's own failure,
// so that no C++ exception unwinds through C frames. tests/layering/check_threads.py refuses a
// thread started anywhere else.
#include <cxxabi.h>
#include <functional>
#include <thread>
#include <utility>

#include <pthread.h>

namespace qorv {
namespace platform {

//! Tells the exception being handled (it is called inside a catch block) as one ERROR line that
//! names `work`. It must not throw.
using WorkFailureTeller = void (*)(const char *work);

//! The engine sets the teller once (its log); until then a failed work is told on standard error.
void SetWorkFailureTeller(WorkFailureTeller teller);

//! Tells the exception being handled (call it in a catch block) through the teller, naming
//! `work`. Never throws.
void TellWorkFailure(const char *work) noexcept;

//! Runs `body` as `work` (a name a reader of the log understands: "the speech thread", "a
//! talk"; a literal, kept for the thread's life). True when it returned; false when it threw, which has then been told once. Thread
//! cancellation passes on untouched. Allocates nothing of its own.
template <class Body> bool RunWork(const char *work, Body &&body) {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (abi::__forced_unwind &) {
        throw; // a cancelled thread ends as it must
    } catch (...) {
        TellWorkFailure(work);
        return false;
    }
}

//! Starts a thread that runs `body` through RunWork. Throws std::system_error when no thread
//! can be made, as std::thread does; the caller joins or detaches the result.
std::thread StartThread(const char *work, std::function<void()> body);

//! pthread_create for a thread that needs its own attributes (a stack size): runs
//! `start(argument)` through RunWork. pthread_create's result (0 or an error number).
int StartPosixThread(pthread_t *thread, const pthread_attr_t *attributes, const char *work,
                     void *(*start)(void *), void *argument);

} // namespace platform
} // namespace qorv
