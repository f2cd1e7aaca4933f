// Shows one capture dialog through the program's wxWidgets dialogs and prints what it ends
// with, for the dialog tests under Xvfb.
//
//   qorv-capture-dialogs settings [--same-thread]
//   qorv-capture-dialogs panel [--same-thread] [--owner] [--again | --flash]
//   qorv-capture-dialogs progress N [--same-thread] [--owner] [--step-ms M]
//   qorv-capture-dialogs browse [--current FOLDER]
//
// The dialog is asked for from a worker thread (from the UI thread with --same-thread); --owner
// makes a 400x300 window at 100,100 to centre on. The panel with --again is hidden after a
// while and shown again ("hidden XID", then "shown-again" with its controls), with --flash it
// is hidden at once in the same UI step before it is shown again. Each dialog that appears is
// announced once it is on the screen, with its X11 window and each control's screen rectangle:
//   window KIND X Y W H XID
//   control ID X Y W H
//   ready KIND
// then: settings prints "result R" and the settings, exiting with R (255 for -1); panel prints
// "choice C" and exits with C; progress prints "gauge VALUE RANGE" after each step and "done";
// browse prints "folder PATH" (empty when cancelled). The language is the configuration's
// (VynConfig.xml in the execution folder).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "capture/CToWMV.h"
#include "frontend/ui/MovieOptionDlg.h"
#include "frontend/ui/OwnerPlacement.h"
#include "frontend/ui/UiThread.h"
#include "frontend/ui/WxDialogs.h"

// Last: its macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>

namespace {

std::mutex g_printMutex;

void Print(const std::string &line) {
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Utf8(const std::wstring &text) {
    return std::string(wxString(text).utf8_str());
}

std::string RectText(const wxRect &r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height);
}

unsigned long XidOf(wxWindow *window) {
    return static_cast<unsigned long>(qorvpl::X11WindowOf(window));
}

//! The X server's map state of `xid` once it is `wanted` (read on a connection of our own, not
//! from the toolkit), or the last one read when it did not become that within a deadline that
//! only ends a hung run: "IsUnMapped", "IsUnviewable" or "IsViewable" as xwininfo names them.
std::string MapStateOnceIt(unsigned long xid, int wanted) {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return "no display";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int state = -1;
    for (;;) {
        XWindowAttributes attributes = {};
        state = XGetWindowAttributes(display, xid, &attributes) != 0 ? attributes.map_state : -1;
        if (state == wanted || std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
    switch (state) {
    case IsUnmapped:
        return "IsUnMapped";
    case IsUnviewable:
        return "IsUnviewable";
    case IsViewable:
        return "IsViewable";
    }
    return "no window";
}

struct Options {
    std::string mode;
    int steps = 0;
    bool sameThread = false;
    bool owner = false;
    bool again = false; // panel: shown, hidden, shown again
    bool flash = false; // panel: shown and hidden at once on the UI thread, then shown again
    int stepMs = 100;
    std::wstring current;
};

bool Parse(int argc, char **argv, Options &options) {
    if (argc < 2)
        return false;
    options.mode = argv[1];
    int i = 2;
    if (options.mode == "progress") {
        if (argc < 3)
            return false;
        options.steps = std::atoi(argv[2]);
        i = 3;
    } else if (options.mode != "settings" && options.mode != "panel" && options.mode != "browse") {
        return false;
    }
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--same-thread")
            options.sameThread = true;
        else if (arg == "--owner")
            options.owner = true;
        else if (arg == "--again")
            options.again = true;
        else if (arg == "--flash")
            options.flash = true;
        else if (arg == "--step-ms" && i + 1 < argc)
            options.stepMs = std::atoi(argv[++i]);
        else if (arg == "--current" && i + 1 < argc)
            options.current = wxString::FromUTF8(argv[++i]).ToStdWstring();
        else
            return false;
    }
    return true;
}

class HostApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override {
        wxApp::OnRun();
        if (m_worker.joinable())
            m_worker.join();
        return m_exitCode;
    }
    int OnExit() override {
        qorv::QorvDialogs::Set(nullptr);
        m_dialogs.reset();
        return 0;
    }

private:
    void Announce();
    void Run();
    void RunSettings();
    void RunPanel();
    unsigned long XidOfPanel();
    void RunProgress();
    void RunBrowse();
    void Finish(int code) {
        m_exitCode = code;
        CallAfter([this] { ExitMainLoop(); });
    }

    Options m_options;
    std::unique_ptr<qorvpl::WxDialogs> m_dialogs;
    std::unique_ptr<qorv::CToWMV> m_capture;
    wxFrame *m_owner = nullptr;
    wxTimer m_timer;
    std::map<wxWindow *, std::chrono::steady_clock::time_point> m_seen;
    std::set<wxWindow *> m_announced;
    std::thread m_worker;
    int m_exitCode = 0;
};

bool HostApp::OnInit() {
    if (!Parse(argc, argv, m_options)) {
        std::fprintf(stderr, "usage: qorv-capture-dialogs settings|panel|progress N|browse "
                             "[--same-thread] [--owner] [--step-ms M] [--current FOLDER]\n");
        return false;
    }
    m_dialogs.reset(new qorvpl::WxDialogs);
    qorv::QorvDialogs::Set(m_dialogs.get());
    m_capture.reset(new qorv::CToWMV);
    if (m_options.owner) {
        m_owner = new wxFrame(nullptr, wxID_ANY, "Owner", wxPoint(100, 100), wxSize(400, 300),
                              wxBORDER_NONE);
        m_owner->Show();
    }
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent &) { Announce(); });
    m_timer.Start(50);
    // Once the loop runs: from the UI thread itself, or from a worker.
    CallAfter([this] {
        if (m_owner != nullptr)
            Print("window owner " + RectText(m_owner->GetScreenRect()) + " " +
                  std::to_string(XidOf(m_owner)));
        if (m_options.sameThread)
            Run();
        else
            m_worker = std::thread([this] { Run(); });
    });
    return true;
}

void HostApp::Announce() {
    const auto now = std::chrono::steady_clock::now();
    for (wxWindow *window : wxTopLevelWindows) {
        if (window == m_owner || m_announced.count(window) != 0 || !window->IsShownOnScreen())
            continue;
        // Give the toolkit time to map and lay the window out.
        auto seen = m_seen.emplace(window, now).first;
        if (now - seen->second < std::chrono::milliseconds(300))
            continue;
        std::string kind;
        std::vector<int> ids;
        if (dynamic_cast<qorvpl::MovieOptionDlg *>(window) != nullptr) {
            kind = "settings";
            std::size_t count = 0;
            const qorv::CaptureControl *controls = qorv::CaptureSettingsForm::Controls(count);
            for (std::size_t i = 0; i < count; ++i)
                ids.push_back(controls[i].id);
        } else if (dynamic_cast<qorvpl::CapturingDlg *>(window) != nullptr) {
            kind = "panel";
            ids = {1, 2};
        } else if (dynamic_cast<qorvpl::ProgressDlg *>(window) != nullptr) {
            kind = "progress";
            ids = {qorv::IDC_ENCODING_PROGRESS};
        } else if (dynamic_cast<wxDirDialog *>(window) != nullptr) {
            kind = "browse";
        } else {
            continue;
        }
        m_announced.insert(window);
        Print("window " + kind + " " + RectText(window->GetScreenRect()) + " " +
              std::to_string(XidOf(window)));
        for (int id : ids)
            if (wxWindow *control = window->FindWindow(id))
                Print("control " + std::to_string(id) + " " + RectText(control->GetScreenRect()));
        Print("ready " + kind);
    }
}

void HostApp::Run() {
    if (m_options.mode == "settings")
        RunSettings();
    else if (m_options.mode == "panel")
        RunPanel();
    else if (m_options.mode == "progress")
        RunProgress();
    else
        RunBrowse();
}

void HostApp::RunSettings() {
    qorv::CToWMV &c = *m_capture;
    const int result = c.ShowSettingsDialog();
    const qorv::WAVEFORMATEX &wave =
        *reinterpret_cast<const qorv::WAVEFORMATEX *>(c.m_pAudioMediaType->pbFormat);
    Print("result " + std::to_string(result));
    Print("size-index " + std::to_string(c.m_SizeIndex));
    Print("frame-duration " + std::to_string(c.m_FrameDuration));
    Print("quality " + std::to_string(c.m_Quality));
    Print("sample-rate " + std::to_string(c.m_SamplesPerSec));
    Print("bits " + std::to_string(c.m_BitsPerSample));
    Print("channels " + std::to_string(c.m_Channels));
    Print("profile " + std::to_string(c.m_ProfileIndex));
    Print("block-align " + std::to_string(wave.nBlockAlign));
    Print("bytes-per-second " + std::to_string(wave.nAvgBytesPerSec));
    Print("auto-mixer " + std::to_string(c.m_AutoMixer ? 1 : 0));
    Print("work-folder " + Utf8(c.m_WorkFolder));
    Print("output-folder " + Utf8(c.m_OutputFolder));
    Finish(result < 0 ? 255 : result);
}

void HostApp::RunPanel() {
    const qorv::CapturingTexts texts{m_capture->GetStringCapturingDlgCaption(),
                                     m_capture->GetStringCapturingDlgOK(),
                                     m_capture->GetStringCapturingDlgCancel()};
    const std::uintptr_t owner = m_owner != nullptr ? XidOf(m_owner) : 0;
    auto onChoice = [this](int choice) {
        Print("choice " + std::to_string(choice));
        // The panel goes the way the player takes it down: hidden, then closed.
        qorv::QorvDialogs::Get().HideCapturing();
        qorv::QorvDialogs::Get().CloseCapturing();
        Finish(choice);
    };
    qorv::QorvDialogs &dialogs = qorv::QorvDialogs::Get();
    if (m_options.flash) {
        // Shown and hidden again before the toolkit handles a single event.
        qorvpl::RunOnUiThread([&] {
            dialogs.ShowCapturing(texts, owner, onChoice);
            dialogs.HideCapturing();
        });
    } else {
        dialogs.ShowCapturing(texts, owner, onChoice);
    }
    if (m_options.again || m_options.flash) {
        if (m_options.again) {
            // Hidden once it has shown.
            Print("first-state " + MapStateOnceIt(XidOfPanel(), IsViewable));
            dialogs.HideCapturing();
        }
        const unsigned long xid = XidOfPanel();
        Print("hidden " + std::to_string(xid));
        // Shown again only once the server has it unmapped.
        Print("hidden-state " + MapStateOnceIt(xid, IsUnmapped));
        dialogs.ShowCapturing(texts, owner, onChoice);
        // Its buttons' places are read once it shows again.
        Print("shown-state " + MapStateOnceIt(XidOfPanel(), IsViewable));
        qorvpl::RunOnUiThread([this] {
            if (qorvpl::CapturingDlg *panel = m_dialogs->Capturing())
                for (int id : {1, 2})
                    Print("control " + std::to_string(id) + " " +
                          RectText(panel->FindWindow(id)->GetScreenRect()));
        });
        Print("shown-again");
    }
    qorvpl::RunOnUiThread([this] {
        if (qorvpl::CapturingDlg *panel = m_dialogs->Capturing())
            Print(std::string("transparent ") + (panel->CanSetTransparent() ? "yes" : "no"));
    });
}

unsigned long HostApp::XidOfPanel() {
    unsigned long xid = 0;
    qorvpl::RunOnUiThread([&] { xid = XidOf(m_dialogs->Capturing()); });
    return xid;
}

void HostApp::RunProgress() {
    const std::uintptr_t owner = m_owner != nullptr ? XidOf(m_owner) : 0;
    if (owner != 0) {
        // The progress dialog is centred where the capturing panel was.
        qorv::QorvDialogs::Get().ShowCapturing(qorv::CapturingTexts{}, owner, nullptr);
        qorv::QorvDialogs::Get().HideCapturing();
    }
    qorv::QorvDialogs &dialogs = qorv::QorvDialogs::Get();
    dialogs.ProgressBegin(m_options.steps);
    auto printGauge = [this] {
        qorvpl::RunOnUiThread([this] {
            if (qorvpl::ProgressDlg *progress = m_dialogs->Progress())
                Print("gauge " + std::to_string(progress->Value()) + " " +
                      std::to_string(progress->Range()));
        });
    };
    printGauge();
    for (int i = 0; i < m_options.steps; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.stepMs));
        dialogs.ProgressStep();
        printGauge();
        if (m_options.sameThread) {
            // What an encoder on the UI thread does: no events between steps but the repaint
            // each step asks for; the announcement comes from here.
            Announce();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m_options.stepMs));
    dialogs.ProgressEnd();
    qorv::QorvDialogs::Get().CloseCapturing();
    Print("done");
    Finish(0);
}

void HostApp::RunBrowse() {
    const int language = m_capture->m_Language;
    const std::wstring chosen = qorv::QorvDialogs::Get().BrowseFolder(
        m_options.current, qorv::CToWMV::GetText(qorv::CaptureText::WorkPrompt, language),
        qorv::CToWMV::GetText(qorv::CaptureText::BrowserTitle, language));
    Print("folder " + Utf8(chosen));
    Finish(0);
}

} // namespace

int main(int argc, char **argv) {
    // The application object is handed over here: nothing else in this tool asks for it.
    wxApp::SetInstance(new HostApp());
    return wxEntry(argc, argv);
}
