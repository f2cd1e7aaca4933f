#include "qorvpl/app/QorvplApp.h"

#include <cstdio>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/PathLayer.h"
#include "qorvpl/app/QorvplDlg.h"
#include "frontend/core/Exception.h"
#include "frontend/core/HttpAccess.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "frontend/core/TextFormat.h"
#include "qorvpl/core/PlayerSettings.h"
#include "qorvpl/core/ScriptFile.h"
#include "qorvpl/core/SingleInstance.h"
#include "qorvpl/core/UrlHistory.h"
#include "frontend/ui/ProgramDialogs.h"

namespace qorvpl {

namespace {

int g_exitCode = 0;
int g_argc = 0;
char **g_argv = nullptr;

bool IsExistingFile(const std::wstring &path) {
    struct stat info {};
    return !path.empty() && stat(SystemPathOf(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// A downloaded copy of the text as a URL, or empty when it does not download.
std::wstring DownloadedCopy(const std::wstring &text) {
    if (text.empty())
        return std::wstring();
    try {
        CHttpAccess http;
        return http.DownloadToTempFile(text);
    } catch (const Exception &) {
        return std::wstring();
    }
}

} // namespace

CqorvplApp::CqorvplApp() = default;
CqorvplApp::~CqorvplApp() = default;

int CqorvplApp::ExitCode() {
    return g_exitCode;
}

void CqorvplApp::SetArguments(int argc, char **argv) {
    g_argc = argc;
    g_argv = argv;
}

std::wstring CqorvplApp::StartPathOf(int argc, const char *const *argv,
                                     const std::wstring &startFolder) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            joined += ' ';
        for (const char *c = argv[i]; *c != '\0'; ++c)
            if (*c != '"')
                joined += *c;
    }
    std::wstring path;
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8, joined.data(), joined.size(),
                                     path);
    if (!path.empty() && path[0] != L'/' && !IsUrl(path) && !startFolder.empty())
        path = startFolder + L"/" + path;
    return path;
}

bool CqorvplApp::ClaimInstance(const std::wstring &startPath) {
    // Only a start with something to open takes part; a plain start runs a window of its own.
    if (!IsExistingFile(startPath)) {
        if (IsUrl(startPath)) {
            // A URL is downloaded once: the copy goes to the window, or away when this start
            // ends.
            m_startCopy = DownloadedCopy(startPath);
            if (m_startCopy.empty())
                return true;
        } else if (startPath.size() < SingleInstance::kPathLimit) {
            // A path that names nothing: a window of its own tells why.
            return true;
        }
        // A path too long to hand over ends this start while a program runs, as a file would.
    }
    m_instance = std::make_unique<SingleInstance>();
    std::string error;
    const auto handOver = [](const std::wstring &path) {
        // On the listener's thread: the window takes it on the UI thread.
        wxTheApp->CallAfter([path] {
            auto *window = dynamic_cast<CqorvplDlg *>(wxTheApp->GetTopWindow());
            if (window != nullptr && !window->IsBeingDeleted())
                window->HandOver(path);
        });
    };
    const SingleInstance::Role role = m_instance->Claim(startPath, handOver, error);
    if (!m_instance->Note().empty())
        std::fprintf(stderr, "qorvpl: %s\n", m_instance->Note().c_str());
    switch (role) {
    case SingleInstance::Role::Listening:
        return true;
    case SingleInstance::Role::HandedOver:
        RemoveStartCopy();
        g_exitCode = 0;
        return false;
    case SingleInstance::Role::TooLong:
        std::fprintf(stderr,
                     "qorvpl: the path has %zu characters or more and cannot be handed to the "
                     "running player.\n",
                     SingleInstance::kPathLimit);
        RemoveStartCopy();
        g_exitCode = 1;
        return false;
    case SingleInstance::Role::Unavailable:
        // Nothing is lost: this start runs a window of its own.
        std::fprintf(stderr, "qorvpl: no hand-over between starts: %s\n", error.c_str());
        m_instance.reset();
        return true;
    }
    return true;
}

void CqorvplApp::RemoveStartCopy() {
    if (!m_startCopy.empty())
        unlink(SystemPathOf(m_startCopy).c_str());
    m_startCopy.clear();
}

void CqorvplApp::ReleaseOwned() {
    m_instance.reset();
    delete m_dialogs;
    m_dialogs = nullptr;
}

bool CqorvplApp::OnInit() {
    m_dialogs = new ProgramDialogs();
    const SettingsLocations where = SettingsLocations::OfSystem();
    // The program never changes its current folder: the start folder is the current one.
    const std::wstring startPath = StartPathOf(g_argc, g_argv, qorv::platform::CurrentFolderW());

    // Before any window: a second start hands over and ends here.
    if (!ClaimInstance(startPath)) {
        ReleaseOwned();
        return false;
    }
    auto *window = new CqorvplDlg(startPath, std::exchange(m_startCopy, std::wstring()));
    if (!window->SetUp()) {
        g_exitCode = 1;
        window->ShutDown();
        window->Destroy();
        ReleaseOwned();
        return false;
    }
    SetTopWindow(window);
    // A missing help file only informs: told once the show has started, never before it.
    const std::wstring help = where.programFolder + L"/help/index.html";
    if (!IsExistingFile(help))
        window->TellAfterStart(FormatText(
            CMessageTable::GetInstance().GetErrorText(STR_ERR_HELP_FILE), {help}, kBoxTextMax));
    return true;
}

wxLayoutDirection CqorvplApp::GetLayoutDirection() const {
    return wxLayout_LeftToRight;
}

int CqorvplApp::OnExit() {
    ReleaseOwned();
    return wxApp::OnExit();
}

} // namespace qorvpl
