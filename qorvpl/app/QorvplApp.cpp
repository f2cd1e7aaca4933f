#include "qorvpl/app/QorvplApp.h"

#include "qorvpl/app/QorvplDlg.h"
#include "qorvpl/ui/ProgramDialogs.h"

namespace qorvpl {

namespace {
int g_exitCode = 0;
}

int CqorvplApp::ExitCode() {
    return g_exitCode;
}

std::wstring CqorvplApp::StartPathWithoutHandOver() {
    return std::wstring();
}

bool CqorvplApp::OnInit() {
    m_dialogs = new ProgramDialogs();
    auto *window = new CqorvplDlg(StartPathWithoutHandOver());
    if (!window->SetUp()) {
        g_exitCode = 1;
        window->ShutDown();
        window->Destroy();
        delete m_dialogs;
        m_dialogs = nullptr;
        return false;
    }
    SetTopWindow(window);
    return true;
}

int CqorvplApp::OnExit() {
    delete m_dialogs;
    m_dialogs = nullptr;
    return wxApp::OnExit();
}

} // namespace qorvpl
