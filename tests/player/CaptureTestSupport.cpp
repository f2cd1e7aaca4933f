/*
 * Stands in for a host's dialogs in capture tests, and moves their work to a UI thread the test
 * pumps. The panel and progress entries count themselves through OnUi, which hands the work to a
 * UiQueue when one is set and otherwise runs it in place. With a queue, the calling thread blocks
 * until another thread pumps. Calls supplied by the test run with the dialogs' mutex released, so
 * they can enter the host again.
 */
#include "CaptureTestSupport.h"

#include <chrono>

namespace playertest {

void UiQueue::Run(const std::function<void()> &call) {
    if (OnUiThread()) {
        call();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    calls_.push_back(call);
    // Calls run in posting order, so a count serves as a ticket: the third call posted gets 3 and
    // returns once three have finished.
    const unsigned long ticket = ++posted_;
    done_.wait(lock, [&] { return finished_ >= ticket; });
}

int UiQueue::Pump() {
    int count = 0;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (calls_.empty()) {
                return count;
            }
            call = calls_.front();
            calls_.pop_front();
        }
        // Runs unlocked, so other threads can post meanwhile; the loop picks those calls up before
        // returning.
        call();
        ++count;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++finished_;
        }
        done_.notify_all();
    }
}

void ScriptedDialogs::OnUi(const std::function<void()> &call) {
    if (queue_ != nullptr) {
        queue_->Run(call);
    } else {
        call();
    }
}

void ScriptedDialogs::CallInside(const std::string &entry, std::function<void()> call) {
    std::lock_guard<std::mutex> lock(mutex_);
    insideEntry_ = entry;
    insideCall_ = std::move(call);
}

void ScriptedDialogs::Inside(const char *entry) {
    std::function<void()> call;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!insideCall_ || insideEntry_ != entry) {
            return;
        }
        // Swapping with an empty function makes the call run once, and lets it plant another
        // through CallInside.
        call.swap(insideCall_);
    }
    call();
    ++insideCalls;
}

int ScriptedDialogs::CaptureSettings(qorv::CToWMV &) {
    Inside("CaptureSettings");
    ++settingsAsked;
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
    // Only a blocked wait releases the mutex, so WaitSettingsOpen can see open_ true only while
    // block_ is set.
    changed_.wait(lock, [this] { return !block_; });
    open_ = false;
    return settingsAnswer;
}

void ScriptedDialogs::ShowCapturing(const qorv::CapturingTexts &given, std::uintptr_t,
                                    std::function<void(int)> onChoice) {
    // Capturing by reference works because OnUi returns only after the lambda has run.
    OnUi([&] {
        std::lock_guard<std::mutex> lock(mutex_);
        texts = given;
        callback_ = onChoice;
        ++shown;
    });
    // Once shown: a call made inside may press its buttons.
    Inside("ShowCapturing");
}

void ScriptedDialogs::HideCapturing() {
    Inside("HideCapturing");
    OnUi([this] { ++hidden; });
}

void ScriptedDialogs::CloseCapturing() {
    Inside("CloseCapturing");
    OnUi([this] { ++closed; });
}

void ScriptedDialogs::ProgressBegin(int) {
    Inside("ProgressBegin");
    OnUi([this] { ++progressBegun; });
}

void ScriptedDialogs::ProgressStep() {
    Inside("ProgressStep");
    OnUi([this] { ++progressSteps; });
}

void ScriptedDialogs::ProgressEnd() {
    Inside("ProgressEnd");
    OnUi([this] { ++progressEnded; });
}

void ScriptedDialogs::BlockSettings() {
    std::lock_guard<std::mutex> lock(mutex_);
    block_ = true;
}

void ScriptedDialogs::ReleaseSettings() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        block_ = false;
    }
    changed_.notify_all();
}

bool ScriptedDialogs::WaitSettingsOpen(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return open_; });
}

void ScriptedDialogs::Choose(int choice) {
    std::function<void(int)> callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so the callback runs unlocked and may show a panel, which replaces callback_.
        callback = callback_;
    }
    if (callback) {
        callback(choice);
    }
}

} // namespace playertest
