#include "frontend/ui/UiThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include <wx/app.h>
#include <wx/thread.h>

namespace qorvpl {

namespace {

//! Shared with the queued call, which may outlive a caller only in theory but must never touch
//! its stack.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

} // namespace

bool RunOnUiThread(const std::function<void()> &call) {
    if (wxThread::IsMain()) {
        call();
        return true;
    }
    wxAppConsole *app = wxAppConsole::GetInstance();
    if (app == nullptr)
        return false;
    auto completion = std::make_shared<Completion>();
    app->CallAfter([call, completion] {
        // The waiting thread goes on even when the call throws.
        struct Signal {
            Completion &c;
            ~Signal() {
                std::lock_guard<std::mutex> lock(c.mutex);
                c.finished = true;
                c.done.notify_all();
            }
        } signal{*completion};
        call();
    });
    std::unique_lock<std::mutex> lock(completion->mutex);
    completion->done.wait(lock, [&] { return completion->finished; });
    return true;
}

} // namespace qorvpl
