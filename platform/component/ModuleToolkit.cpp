#include "platform/component/ModuleToolkit.h"
#include "platform/component/Results.h"
#include <cstdio>
#include <cstdlib>
#include <gdk/gdk.h>
#include <wx/app.h>
#include <wx/init.h>

namespace qorv {
namespace component {

namespace {

// The module's private application: no frame, no main loop of its own.
class PrivateApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// A toolkit that could not start is not tried again: wx keeps global state from the attempt.
bool gFailed = false;

int32_t Refuse(const char *what, const char *display) {
    std::fprintf(stderr, "vyncomponent: %s (DISPLAY=%s)\n", what, display);
    gFailed = true;
    return E_FAIL;
}

} // namespace

int32_t ModuleToolkit::Ensure() {
    if (gFailed) {
        std::fprintf(stderr, "vyncomponent: the toolkit did not start\n");
        return E_FAIL;
    }
    if (wxTheApp)
        return S_OK;
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "vyncomponent: no X11 display (DISPLAY is not set)\n");
        return E_FAIL;
    }
    // GDK must not choose another backend: the host hands us X11 window ids.
    gdk_set_allowed_backends("x11");
    wxApp::SetInstance(new PrivateApp);
    static char name[] = "vyncomponent";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, argv))
        return Refuse("cannot open the X11 display", display);
    if (!wxTheApp || !wxTheApp->CallOnInit())
        return Refuse("the toolkit did not start", display);
    return S_OK;
}

} // namespace component
} // namespace qorv
