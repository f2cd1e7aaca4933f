#pragma once
// A handle to a started thread, as the engine's speaking threads and reapers hold them.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace qorv {

//! Shared handle to one started thread. Copies refer to the same thread and compare equal;
//! a default-constructed handle is null. The thread is joined by Close (or a timed Join) and
//! detached, never left joinable, when the last copy goes away unjoined.
class ThreadHandle {
public:
    ThreadHandle() = default;

    //! Starts a thread running body as `work` (the thread entry's name for it). Throws
    //! std::system_error when no thread can be created. An exception that escapes body ends the
    //! thread as a return would: the thread is marked finished, the exception is kept for
    //! Failure() and told once by the thread entry, instead of ending the process.
    static ThreadHandle Start(std::function<void()> body, const char *work = "a thread");

    //! True for a handle that refers to no thread.
    bool IsNull() const { return !state_; }
    explicit operator bool() const { return static_cast<bool>(state_); }

    //! True once the thread's body has returned, normally or by an exception; false for null.
    bool IsFinished() const;

    //! Waits up to timeout for the body to return; when it did, joins the thread and returns
    //! true. False when it is still running (the handle stays as it was) or the handle is null.
    bool Join(std::chrono::milliseconds timeout);

    //! Joins the thread (waiting without limit) and makes this copy null. Called on the thread
    //! itself it detaches instead, since a thread cannot join itself. Nothing for a null handle.
    void Close();

    //! Lets the thread run on unjoined and makes this copy null. Nothing for a null handle.
    void Detach();

    //! The exception that ended the body, or null when it returned normally or still runs.
    std::exception_ptr Failure() const;

    friend bool operator==(const ThreadHandle &a, const ThreadHandle &b) {
        return a.state_ == b.state_;
    }
    friend bool operator!=(const ThreadHandle &a, const ThreadHandle &b) { return !(a == b); }

private:
    struct State;
    explicit ThreadHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

} // namespace qorv
