#pragma once
// Work the drawing thread hands off and does not wait for (giving big blocks back, removing a
// work folder), done by one thread that has an owner: it ends with the process or with the
// module that holds this copy of the platform layer, never after either.
#include <functional>
#include <memory>

namespace qorv {
namespace platform {

//! One thread that does what it is given in the order given. The destructor lets it finish
//! everything given so far and joins it: nothing of it outlives its owner.
class LaterWork {
public:
    LaterWork();
    //! Finishes the queue and joins the thread. In a forked child it leaves both alone: the
    //! thread is not there.
    ~LaterWork();
    LaterWork(const LaterWork &) = delete;
    LaterWork &operator=(const LaterWork &) = delete;

    //! Queues `work` (its thread is made at the first call); the caller does not wait. Done
    //! now, on the caller's thread, where no thread can be had, once the end has begun, and in
    //! a process other than the one that made this object (a forked child has no thread of
    //! ours, and our lock may have been held by a thread it does not have either). What `work`
    //! holds is let go on the thread that does it.
    void Post(std::function<void()> work);

    //! Post on the process's own, which a static object's destructor ends at exit or at the
    //! unloading of the module; after that end, `work` is done now.
    static void Later(std::function<void()> work);

    //! For tests: a function Later calls after it has looked whether the end has begun and
    //! before it queues, so that a test can hold that order while the end begins. Null (the
    //! default) calls nothing. Returns the one it replaces.
    using CheckedHook = void (*)();
    static CheckedHook SetCheckedHook(CheckedHook hook);

private:
    struct State;
    void Run();
    //! Queues `work` as Post does; false, `work` left as it was, where Post would do it now.
    bool TryPost(std::function<void()> &work);

    std::unique_ptr<State> m_state;
};

} // namespace platform
} // namespace qorv
