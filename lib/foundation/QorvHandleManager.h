#pragma once
// Reaper of finished threads: whoever starts short-lived threads hands their handles over.
#include <condition_variable>
#include <mutex>

#include "foundation/QorvTypes.h"
#include "platform/ThreadHandle.h"

namespace qorv {

//! Watches thread handles and closes (joins) each once its thread has finished, in a pass
//! about once a second on a background thread of its own.
class QorvHandleManager {
public:
    //! Starts the background thread; a manager whose thread could not start reaps nothing.
    QorvHandleManager();
    //! Stops the background thread (waking it at once) and waits up to 10 s for it. Handles
    //! still watched are detached, not closed.
    ~QorvHandleManager();
    QorvHandleManager(const QorvHandleManager &) = delete;
    QorvHandleManager &operator=(const QorvHandleManager &) = delete;

    //! Starts the background thread; false when no thread could be created.
    bool Start();
    //! Watches handle: from now on the manager closes it once its thread has finished.
    void Add(const ThreadHandle &handle);
    //! Stops watching the first occurrence of handle without closing it (the caller then
    //! closes it); false when it was not watched.
    bool erase(const ThreadHandle &handle);
    //! True when no handle is watched.
    bool empty();
    //! True while the background thread is meant to run.
    bool IsRunning();

    //! The background thread's procedure; returns 0 when the manager stops it.
    static unsigned CloseProc(QorvHandleManager *manager);

private:
    typedef VECTOR<ThreadHandle>::iterator Position;

    // The list's positions, for the background pass only (which holds mutex_).
    Position begin() { return watched_.begin(); }
    Position end() { return watched_.end(); }
    Position erase(Position position) { return watched_.erase(position); }

    ThreadHandle thread_;          //!< the background thread; null when it did not start
    VECTOR<ThreadHandle> watched_; //!< in the order added
    bool running_ = false;
    std::mutex mutex_; //!< guards watched_ and running_
    std::condition_variable wake_;
};

} // namespace qorv
