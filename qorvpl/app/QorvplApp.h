#pragma once
// CqorvplApp: the player program's application. It installs the program's dialogs, reads the
// command line as one path or URL, hands it to an instance already running when there is one,
// runs the main player window and ends the process with 0 after a normal close or a hand-over,
// 1 when the window's set-up failed or a path was too long to hand over.
#include <memory>
#include <string>

#include <wx/app.h>

namespace qorvpl {

class ProgramDialogs;
class SingleInstance;

class CqorvplApp : public wxApp {
public:
    CqorvplApp();
    ~CqorvplApp() override;

    bool OnInit() override;
    int OnExit() override;
    //! Left to right, as wx finds for the program's locale (the C one: it never sets wx's): the
    //! answer without wx building its table of every language at the first window.
    wxLayoutDirection GetLayoutDirection() const override;

    //! The process's exit code as the application decided it.
    static int ExitCode();
    //! The command line as the process got it (before the toolkit sees it).
    static void SetArguments(int argc, char **argv);

    //! argv[1..] joined with blanks, every double quote removed, decoded from UTF-8; a path that
    //! is neither absolute nor a URL is taken in `startFolder`.
    static std::wstring StartPathOf(int argc, const char *const *argv,
                                    const std::wstring &startFolder);

private:
    //! False when this process ends here (the path went to the running instance, or could not).
    bool ClaimInstance(const std::wstring &startPath);
    void ReleaseOwned();
    void RemoveStartCopy();

    ProgramDialogs *m_dialogs = nullptr;
    std::unique_ptr<SingleInstance> m_instance;
    std::wstring m_startCopy; //!< the start URL's download, until the window takes it
};

} // namespace qorvpl
