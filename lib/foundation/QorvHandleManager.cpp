#include "foundation/QorvHandleManager.h"

#include <chrono>
#include <system_error>

#include "foundation/QorvException.h"

namespace qorv {

namespace {
const std::chrono::milliseconds kPassInterval(1000);
const std::chrono::milliseconds kStopWait(10000);
} // namespace

QorvHandleManager::QorvHandleManager() {
    Start();
}

// No handlers here: an exception leaving a destructor ends the process.
QorvHandleManager::~QorvHandleManager() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    if (!thread_.Join(kStopWait))
        thread_.Detach(); // a pass that does not end must not hold up the caller forever
    // Watched threads may still run; a joinable thread must never be destroyed.
    for (ThreadHandle &handle : watched_)
        handle.Detach();
}

bool QorvHandleManager::Start() {
    // One background thread per manager: a second would outlive the destructor's wait.
    if (!thread_.IsNull() && !thread_.IsFinished())
        return true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true; // before the thread first looks at it
    }
    try {
        thread_ = ThreadHandle::Start([this] { CloseProc(this); }, "the speaking threads' closer");
    } catch (const std::system_error &) {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        return false;
    }
    return true;
}

void QorvHandleManager::Add(const ThreadHandle &handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    watched_.push_back(handle);
}

bool QorvHandleManager::erase(const ThreadHandle &handle) {
    QORV_TRY
    std::lock_guard<std::mutex> lock(mutex_);
    for (Position it = begin(); it != end(); ++it) {
        if (*it == handle) {
            erase(it);
            return true;
        }
    }
    return false;
    QORV_CATCH("QorvHandleManager::erase(const ThreadHandle&)")
}

bool QorvHandleManager::empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return watched_.empty();
}

bool QorvHandleManager::IsRunning() {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

unsigned QorvHandleManager::CloseProc(QorvHandleManager *manager) {
    QORV_TRY
    std::unique_lock<std::mutex> lock(manager->mutex_);
    while (manager->running_) {
        for (Position it = manager->begin(); it != manager->end();) {
            if (it->IsFinished()) {
                it->Close(); // the body has returned: the join is immediate
                it = manager->erase(it);
            } else {
                ++it;
            }
        }
        manager->wake_.wait_for(lock, kPassInterval, [manager] { return !manager->running_; });
    }
    return 0;
    QORV_CATCH("QorvHandleManager::CloseProc(QorvHandleManager*)")
}

} // namespace qorv
