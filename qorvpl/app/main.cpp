// The player program: GTK on X11 (the engine renders into an X11 child window) with Xlib made
// safe for the engine's own connection, used from the drawing thread.
#include <cstdlib>

#include <X11/Xlib.h>
#include <wx/app.h>

#include "qorvpl/app/QorvplApp.h"

wxIMPLEMENT_APP_NO_MAIN(qorvpl::CqorvplApp);

int main(int argc, char **argv) {
    setenv("GDK_BACKEND", "x11", 1);
    XInitThreads();
    qorvpl::CqorvplApp::SetArguments(argc, argv);
    wxEntry(argc, argv);
    return qorvpl::CqorvplApp::ExitCode();
}
