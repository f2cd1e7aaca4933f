// The player program: GTK on X11 (the engine renders into an X11 child window) with Xlib made
// safe for the engine's own connection, used from the drawing thread.
#include <csignal>
#include <cstdlib>

#include <X11/Xlib.h>
#include <wx/app.h>

#include "player/ConfiguredDriver.h"
#include "qorvpl/app/QorvplApp.h"

wxIMPLEMENT_APP_NO_MAIN(qorvpl::CqorvplApp);

int main(int argc, char **argv) {
    // A file size limit (ulimit -f) is a failed write that each writer tells, not the end of
    // the program: a library's shared-memory pool larger than the limit would otherwise end it.
    signal(SIGXFSZ, SIG_IGN);
    setenv("GDK_BACKEND", "x11", 1);
    XInitThreads();
    // GDK sets up GLX at start (Mesa, and LLVM for a software GL) for GL areas this program
    // never makes; only the engine's OpenGL driver draws with GL, through its own context.
    if (std::getenv("GDK_GL") == nullptr && !qorv::ConfiguredDriverUsesOpenGL())
        setenv("GDK_GL", "disable", 1);
    qorvpl::CqorvplApp::SetArguments(argc, argv);
    wxEntry(argc, argv);
    return qorvpl::CqorvplApp::ExitCode();
}
