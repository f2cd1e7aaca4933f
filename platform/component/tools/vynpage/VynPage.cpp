// vynpage URL: shows a page and hosts a registered control over each of its
// <object classid="clsid:{…}"> elements, honouring the controls' safety answers.
#include "PageFrame.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gdk/gdk.h>
#include <wx/app.h>

namespace {

class PageApp : public wxApp {
public:
    explicit PageApp(const wxString &url) : url_(url) {}
    // The URL is ours: wx's own command line parsing would refuse it.
    bool OnInit() override {
        auto *frame = new vynpage::PageFrame(url_);
        frame->Show();
        frame->WatchForLoss();
        return true;
    }

private:
    wxString url_;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: vynpage URL\n");
        return 2;
    }
    // A file size limit (ulimit -f) is a failed write that each writer tells, not the end of
    // the page: a library's shared-memory pool larger than the limit would otherwise end it.
    signal(SIGXFSZ, SIG_IGN);
    // Controls are placed in X11 windows: GDK must not choose another backend.
    gdk_set_allowed_backends("x11");
    // Without a display the toolkit would stop on an assertion of its own: say what is missing.
    GdkDisplay *display = gdk_display_open(nullptr);
    if (display == nullptr) {
        const char *name = std::getenv("DISPLAY");
        std::fprintf(stderr, "vynpage: no display: %s\n",
                     name == nullptr || *name == '\0' ? "DISPLAY is not set"
                                                      : "the X server of DISPLAY cannot be opened");
        return 3;
    }
    gdk_display_close(display);
    wxApp::SetInstance(new PageApp(wxString::FromUTF8(argv[1])));
    return wxEntry(argc, argv);
}
