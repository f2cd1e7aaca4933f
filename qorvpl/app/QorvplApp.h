#pragma once
// CqorvplApp: the player program's application. It installs the program's dialogs, runs the
// main player window and ends the process with 0 after a normal close, 1 when the window's
// set-up failed.
#include <string>

#include <wx/app.h>

namespace qorvpl {

class ProgramDialogs;

class CqorvplApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

    //! The process's exit code as the application decided it.
    static int ExitCode();

    //! TEMPORARY (AU): the start without a command line or a hand-over to a running instance:
    //! the window starts with an empty start path.
    static std::wstring StartPathWithoutHandOver();

private:
    ProgramDialogs *m_dialogs = nullptr;
};

} // namespace qorvpl
