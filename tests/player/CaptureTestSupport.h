#pragma once
// A scripted dialog host for the capture tests: it answers the settings dialog as told, keeps
// the capturing panel's callback, counts every capture entry, and can run the entries on a "UI
// thread" of the test's own, as a windowed host marshals them.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "QorvDialogs.h"
#include "foundation/HeadlessDialogs.h"

namespace playertest {

//! Calls posted from other threads, run when the UI thread pumps.
class UiQueue {
public:
    //! The thread that pumps is the UI thread.
    void BecomeUiThread() { ui_ = std::this_thread::get_id(); }
    bool OnUiThread() const { return std::this_thread::get_id() == ui_; }
    //! Runs `call` on the UI thread and waits for it (at once when called there).
    void Run(const std::function<void()> &call);
    //! Runs every posted call; the number run.
    int Pump();

private:
    std::thread::id ui_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<std::function<void()>> calls_;
    unsigned long posted_ = 0;
    unsigned long finished_ = 0;
};

class ScriptedDialogs : public qorv::HeadlessDialogs {
public:
    ScriptedDialogs() { qorv::QorvDialogs::Set(this); }
    ~ScriptedDialogs() override { qorv::QorvDialogs::Set(nullptr); }

    int CaptureSettings(qorv::CToWMV &capture) override;
    void ShowCapturing(const qorv::CapturingTexts &texts, std::uintptr_t centredOn,
                       std::function<void(int)> onChoice) override;
    void HideCapturing() override;
    void CloseCapturing() override;
    void ProgressBegin(int steps) override;
    void ProgressStep() override;
    void ProgressEnd() override;

    //! The next settings dialogs block until ReleaseSettings.
    void BlockSettings();
    void ReleaseSettings();
    //! Waits until a settings dialog is open (blocked); false after `ms`.
    bool WaitSettingsOpen(int ms);
    //! Presses a panel button through the last callback given (also after the panel closed,
    //! as a message still queued would).
    void Choose(int choice);
    //! Entries run on this queue's UI thread.
    void UseUiQueue(UiQueue *queue) { queue_ = queue; }
    //! Runs `call` once, on the engine's calling thread, at the start of the next entry named
    //! `entry` ("CaptureSettings", "ShowCapturing", "HideCapturing", "CloseCapturing",
    //! "ProgressBegin", "ProgressStep", "ProgressEnd"), as a host's callback calling back;
    //! in "ShowCapturing" at its end, once the panel's buttons reach the player.
    void CallInside(const std::string &entry, std::function<void()> call);

    std::atomic<int> settingsAnswer{1};
    std::atomic<int> settingsAsked{0};
    std::atomic<int> shown{0};
    std::atomic<int> hidden{0};
    std::atomic<int> closed{0};
    std::atomic<int> progressBegun{0};
    std::atomic<int> progressSteps{0};
    std::atomic<int> progressEnded{0};
    //! Calls made by CallInside.
    std::atomic<int> insideCalls{0};
    qorv::CapturingTexts texts;

private:
    void OnUi(const std::function<void()> &call);
    void Inside(const char *entry);

    UiQueue *queue_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool block_ = false;
    bool open_ = false;
    std::function<void(int)> callback_;
    std::string insideEntry_;
    std::function<void()> insideCall_;
};

} // namespace playertest
