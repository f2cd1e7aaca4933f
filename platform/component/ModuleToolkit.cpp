#include "platform/component/ModuleToolkit.h"
#include "platform/component/Results.h"
#include <cstdio>
#include <cstdlib>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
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

bool gStartedHere = false;

} // namespace

int32_t ModuleToolkit::Ensure() {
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
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "vyncomponent: cannot open the X11 display %s\n", display);
        return E_FAIL;
    }
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "vyncomponent: the toolkit did not start\n");
        return E_FAIL;
    }
    gStartedHere = true;
    return S_OK;
}

void *ModuleToolkit::XDisplay() {
    GdkDisplay *display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

} // namespace component
} // namespace qorv
